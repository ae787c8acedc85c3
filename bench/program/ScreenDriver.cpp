/*
 * Turns calls into XTest requests on one X connection and reads windows and pixels back through
 * replies. The constructor sets the connection and the root window that the other methods share,
 * so a caller checks connected() before using them. Each input method ends in flush(), which keeps
 * moves, presses and releases in call order on the server. A rectangle from window() is in root
 * coordinates and can go straight to grab(), whose pictures the two free functions at the end
 * compare or judge.
 */
#include "program/ScreenDriver.h"

#include <xcb/xcb.h>
#include <xcb/xproto.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace lumivant::bench {

namespace {
constexpr std::uint32_t kControlL = 0xffe3;
} // namespace

ScreenDriver::ScreenDriver(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns an object even on failure, and that object still has to be disconnected.
    // connection_ then stays null, which is what connected() reports and the destructor tests.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

ScreenDriver::~ScreenDriver() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
}

// The round trip covers the server only: the driven program may still have the event waiting in
// its queue, so a picture grabbed right afterwards can show the state before it reacted.
void ScreenDriver::flush() {
    xcb_flush(connection_);
    // A round trip: the server has handled every request before the caller goes on.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void ScreenDriver::moveTo(int x, int y) {
    // Detail 0 makes the motion absolute, with x and y measured from the origin of root_.
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(y), 0);
    flush();
}

void ScreenDriver::press(int button) {
    // The button event carries no position of its own; it lands wherever the pointer is, so
    // click() has to move first.
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, static_cast<std::uint8_t>(button), XCB_CURRENT_TIME, XCB_NONE,
                        0, 0, 0);
    flush();
}

void ScreenDriver::release(int button) {
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(button), XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    flush();
}

void ScreenDriver::click(int x, int y) {
    moveTo(x, y);
    press();
    release();
}

// Fetches the server's whole keyboard table on each call and returns the first keycode with the
// keysym in any of its columns, or 0 when there is none or the request fails. With min_keycode 8,
// a match in row 30 gives keycode 38.
std::uint8_t ScreenDriver::keycodeOf(std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr);
    if (mapping == nullptr) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
    std::uint8_t found = 0;
    for (int i = 0; i < count && found == 0; ++i) {
        for (int j = 0; j < mapping->keysyms_per_keycode; ++j) {
            if (syms[i * mapping->keysyms_per_keycode + j] == keysym) {
                found = static_cast<std::uint8_t>(setup->min_keycode + i);
                break;
            }
        }
    }
    std::free(mapping);
    return found;
}

void ScreenDriver::keyEvent(std::uint8_t code, bool down) {
    xcb_test_fake_input(connection_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                        0);
    flush();
}

void ScreenDriver::key(std::uint32_t keysym, bool control) {
    const std::uint8_t code = keycodeOf(keysym);
    const std::uint8_t ctrl = keycodeOf(kControlL);
    // Control goes down before the key and comes up after it, so the program sees both key events
    // with the modifier held.
    if (control) keyEvent(ctrl, true);
    keyEvent(code, true);
    keyEvent(code, false);
    if (control) keyEvent(ctrl, false);
}

ScreenPicture ScreenDriver::grab(const ScreenRect& rect) {
    ScreenPicture picture;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<std::int16_t>(rect.x),
                      static_cast<std::int16_t>(rect.y), static_cast<std::uint16_t>(rect.width),
                      static_cast<std::uint16_t>(rect.height), ~0u),
        nullptr);
    // The server refuses a rectangle that reaches outside the root window, for example; the caller
    // then gets an empty picture.
    if (reply == nullptr) return picture;
    const int length = xcb_get_image_data_length(reply);
    // Pixels are copied only if the reply holds at least four bytes for each; otherwise the
    // picture stays empty with width and height 0.
    if (length >= rect.width * rect.height * 4) {
        picture.width = rect.width;
        picture.height = rect.height;
        picture.pixels.resize(static_cast<std::size_t>(rect.width) * rect.height);
        std::memcpy(picture.pixels.data(), xcb_get_image_data(reply), picture.pixels.size() * 4);
        // Clears the byte above the three colour channels, so its content cannot make equal
        // colours compare as different.
        for (std::uint32_t& p : picture.pixels) p &= 0xffffffu;
    }
    std::free(reply);
    return picture;
}

ScreenRect ScreenDriver::window(const std::string& wanted) {
    ScreenRect found;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    if (tree == nullptr) return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
        // A window can vanish between the tree query and this one, which leaves a null reply; it
        // is skipped like an unmapped window.
        const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable) continue;
        xcb_get_property_reply_t* name = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr);
        const bool named = name != nullptr &&
                           std::string(static_cast<const char*>(xcb_get_property_value(name)),
                                       static_cast<std::size_t>(xcb_get_property_value_length(name))) == wanted;
        std::free(name);
        if (!named) continue;
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, children[i]), nullptr);
        // The strict comparison keeps the earlier of two equally large windows and never accepts
        // one without area.
        if (geometry != nullptr && geometry->width * geometry->height > found.width * found.height) {
            found = {geometry->x, geometry->y, geometry->width, geometry->height};
        }
        std::free(geometry);
    }
    std::free(tree);
    return found;
}

int largestBlockDifference(const ScreenPicture& a, const ScreenPicture& b, int side) {
    // Pictures that cannot be compared count as the greatest possible difference.
    if (a.width != b.width || a.height != b.height || a.empty()) return 255;
    int worst = 0;
    // Only whole blocks count: at side 16 and width 100, the last 4 columns are ignored, and a
    // picture smaller than one block gives 0.
    for (int top = 0; top + side <= a.height; top += side) {
        for (int left = 0; left + side <= a.width; left += side) {
            long sum[2][3] = {};
            for (int y = top; y < top + side; ++y) {
                for (int x = left; x < left + side; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y) * a.width + x;
                    for (int c = 0; c < 3; ++c) {
                        sum[0][c] += (a.pixels[i] >> (8 * c)) & 0xff;
                        sum[1][c] += (b.pixels[i] >> (8 * c)) & 0xff;
                    }
                }
            }
            for (int c = 0; c < 3; ++c) {
                // The division drops the fraction: at side 16, sums 2559 apart over 256 pixels
                // give 9.
                worst = std::max(worst, static_cast<int>(std::labs(sum[0][c] - sum[1][c]) / (side * side)));
            }
        }
    }
    return worst;
}

bool showsAnImage(const ScreenPicture& picture) {
    if (picture.empty()) return false;
    int lowest = 255, highest = 0;
    // Samples every 97th pixel and only its green channel. At width 1920 the samples shift by 20
    // columns from one row to the next, so they do not stay in one column.
    for (std::size_t i = 0; i < picture.pixels.size(); i += 97) {
        const int green = (picture.pixels[i] >> 8) & 0xff;
        lowest = std::min(lowest, green);
        highest = std::max(highest, green);
    }
    // Greens from 100 to 124 still count as flat; 100 to 125 is an image.
    return highest - lowest > 24;
}

} // namespace lumivant::bench
