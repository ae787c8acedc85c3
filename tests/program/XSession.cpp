/*
 * Drives an X server over one connection: keys and pointer go in as XTest requests through fake,
 * while windows and pixels are read with requests that wait for their replies. The constructor
 * copies the keyboard mapping once, and keycode looks keysyms up in that copy. Whole gestures such
 * as typeKey and click end in sync; single presses and moves do not. During a burst fake leaves
 * its requests unflushed and sync returns at once, until endBurst sends them. Without a connection
 * the methods do nothing or return empty results.
 */
#include "XSession.h"

#include "support/XcbProperties.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <utility>

namespace lumivant::program {

using test::atom;
using test::textProperty;

XSession::XSession(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns an object even when it fails, and that object must still be
    // disconnected. The member stays null, which is what connected and the other methods test.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    root_ = screen->root;
    screen_ = QSize(screen->width_in_pixels, screen->height_in_pixels);
    minKeycode_ = setup->min_keycode;
    // Both ends count: keycodes 8 to 255 are 248 codes.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
    if (mapping != nullptr) {
        keysymsPerKeycode_ = mapping->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
        keymap_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(mapping));
        std::free(mapping);
    }
}

XSession::~XSession() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
}

// The keymap is one flat list with keysymsPerKeycode_ entries for each keycode, and the first
// match wins. With a lowest keycode of 8 and 7 entries each, index 212 is in row 30 and gives
// keycode 38. The result 0, which is no X keycode, means the keysym was not found.
std::uint8_t XSession::keycode(std::uint32_t keysym) const {
    if (keysymsPerKeycode_ == 0) return 0;
    for (std::size_t i = 0; i < keymap_.size(); ++i) {
        if (keymap_[i] == keysym) return static_cast<std::uint8_t>(minKeycode_ + i / keysymsPerKeycode_);
    }
    return 0;
}

void XSession::fake(std::uint8_t type, std::uint8_t detail, QPoint at) {
    if (connection_ == nullptr) return;
    // Only a motion uses the root window and the position, so for keys and buttons the default
    // point has no effect. The time given here means no delay.
    xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE,
                        static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y()), 0);
    // A call that waits for a reply, such as grab, also flushes, so it would send a burst's input
    // early.
    if (!burst_) xcb_flush(connection_);
}

void XSession::endBurst() {
    // Cleared before sync, which would otherwise return without waiting.
    burst_ = false;
    if (connection_ != nullptr) xcb_flush(connection_);
    sync();
}

void XSession::pressKey(std::uint32_t keysym) { fake(XCB_KEY_PRESS, keycode(keysym)); }
void XSession::releaseKey(std::uint32_t keysym) { fake(XCB_KEY_RELEASE, keycode(keysym)); }

void XSession::typeKey(std::uint32_t keysym, unsigned modifiers) {
    if (modifiers & kCtrl) pressKey(XK_Control_L);
    if (modifiers & kShift) pressKey(XK_Shift_L);
    if (modifiers & kAlt) pressKey(XK_Alt_L);
    pressKey(keysym);
    releaseKey(keysym);
    // Modifiers are released in the reverse of the order they were pressed, after the key, so the
    // key's press and release both happen with them held.
    if (modifiers & kAlt) releaseKey(XK_Alt_L);
    if (modifiers & kShift) releaseKey(XK_Shift_L);
    if (modifiers & kCtrl) releaseKey(XK_Control_L);
    sync();
}

// For a motion, detail 0 makes the position absolute rather than relative to the pointer.
void XSession::movePointer(QPoint at) { fake(XCB_MOTION_NOTIFY, 0, at); }
void XSession::pressButton(int button) { fake(XCB_BUTTON_PRESS, static_cast<std::uint8_t>(button)); }
void XSession::releaseButton(int button) { fake(XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(button)); }

void XSession::click(QPoint at, int button) {
    movePointer(at);
    pressButton(button);
    releaseButton(button);
    sync();
}

void XSession::doubleClick(QPoint at) {
    movePointer(at);
    // Nothing waits between the two clicks and the pointer stays put, so they arrive close in time
    // and at one place, as a double click needs.
    for (int i = 0; i < 2; ++i) {
        pressButton(1);
        releaseButton(1);
    }
    sync();
}

QImage XSession::grab(QRect area) const {
    if (connection_ == nullptr) return {};
    if (area.isEmpty()) area = QRect(QPoint(0, 0), screen_);
    // The server refuses an image request that reaches outside the screen, so the area is clipped
    // first and the picture can be smaller than asked.
    area = area.intersected(QRect(QPoint(0, 0), screen_));
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<std::int16_t>(area.x()),
                      static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
                      static_cast<std::uint16_t>(area.height()), ~0u),
        nullptr);
    if (reply == nullptr) return {};
    // A 24-bit screen hands out 32 bits a pixel, blue first: Qt's RGB32 on a little-endian machine.
    const int length = xcb_get_image_data_length(reply);
    QImage image;
    // An area of 100 by 50 must bring 20000 bytes. Any other length is a different pixel layout,
    // and the image stays null.
    if (length == area.width() * area.height() * 4) {
        // This QImage only points into the reply's memory; the copy has to be made before the
        // reply is freed.
        image = QImage(xcb_get_image_data(reply), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32)
                    .copy();
    }
    std::free(reply);
    return image;
}

std::vector<TopWindow> XSession::topWindows() const {
    std::vector<TopWindow> windows;
    if (connection_ == nullptr) return windows;
    const xcb_atom_t netWmName = atom(connection_, "_NET_WM_NAME");
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    if (tree == nullptr) return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
        // A window can go away after the tree was read. Its attributes are then null and it is
        // left out.
        const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable) continue;
        TopWindow window;
        window.id = children[i];
        window.title = textProperty(connection_, children[i], netWmName);
        if (window.title.empty()) window.title = textProperty(connection_, children[i], XCB_ATOM_WM_NAME);
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, children[i]), nullptr);
        // If the window goes away only now, it is still listed, with an empty geometry.
        if (geometry != nullptr) {
            window.geometry = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
            std::free(geometry);
        }
        windows.push_back(std::move(window));
    }
    std::free(tree);
    return windows;
}

void XSession::focus(std::uint32_t window) {
    if (connection_ == nullptr) return;
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    sync();
}

void XSession::sendKeyTo(std::uint32_t window, std::uint32_t keysym, unsigned modifiers) {
    if (connection_ == nullptr) return;
    std::uint16_t state = 0;
    // Each event carries the modifiers held before it, as X reports them. With Ctrl and Shift the
    // state is 0 for the Control press, 4 for the Shift press, 5 for the key and for the Control
    // release, and 1 for the Shift release.
    const auto send = [&](std::uint8_t type, std::uint32_t sym) {
        xcb_key_press_event_t event{};
        event.response_type = type;
        event.detail = keycode(sym);
        event.root = root_;
        event.event = window;
        event.state = state;
        event.same_screen = 1;
        const std::uint32_t mask = type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
        xcb_send_event(connection_, 0, window, mask, reinterpret_cast<const char*>(&event));
    };
    const std::pair<unsigned, std::pair<std::uint32_t, std::uint16_t>> held[] = {
        {kCtrl, {XK_Control_L, XCB_MOD_MASK_CONTROL}},
        {kShift, {XK_Shift_L, XCB_MOD_MASK_SHIFT}},
        {kAlt, {XK_Alt_L, XCB_MOD_MASK_1}}};
    for (const auto& [flag, key] : held) {
        if (!(modifiers & flag)) continue;
        send(XCB_KEY_PRESS, key.first);
        state |= key.second;
    }
    send(XCB_KEY_PRESS, keysym);
    send(XCB_KEY_RELEASE, keysym);
    for (const auto& [flag, key] : held) {
        if (!(modifiers & flag)) continue;
        send(XCB_KEY_RELEASE, key.first);
        state &= static_cast<std::uint16_t>(~key.second);
    }
    // During a burst sync does nothing, so this flush is what sends the events then.
    xcb_flush(connection_);
    sync();
}

void XSession::requestClose(std::uint32_t window) {
    if (connection_ == nullptr) return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(connection_, "WM_PROTOCOLS");
    event.data.data32[0] = atom(connection_, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the message to the client that created the
    // window, whatever events it selected.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
}

// The server handles one client's requests in order, so the reply to this small query shows that
// the earlier ones are done. It does not show that the program has read the resulting events.
void XSession::sync() const {
    if (connection_ == nullptr || burst_) return;
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

} // namespace lumivant::program
