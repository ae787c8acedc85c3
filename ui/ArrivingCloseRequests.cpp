/*
 * Watches the X11 event stream for close messages addressed to one window and calls the owner's
 * callback for each, leaving the event itself to continue to Qt. The constructor looks up the atom
 * that marks such messages, and the filter compares against it.
 */
#include "ui/ArrivingCloseRequests.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace lumivant {

namespace {

// Waits for the server's reply, which the caller must release with free; a failed request yields
// XCB_ATOM_NONE.
xcb_atom_t internedAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

} // namespace

ArrivingCloseRequests::ArrivingCloseRequests(const QWidget& window, std::function<void()> requested)
    : window_(window), requested_(std::move(requested)) {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) return;
    deleteWindowAtom_ = internedAtom(x11->connection(), "WM_DELETE_WINDOW");
    // A nonzero atom also records that the filter was installed, which the destructor relies on.
    if (deleteWindowAtom_ != XCB_ATOM_NONE) QCoreApplication::instance()->installNativeEventFilter(this);
}

ArrivingCloseRequests::~ArrivingCloseRequests() {
    if (QCoreApplication* app = QCoreApplication::instance(); app != nullptr && deleteWindowAtom_ != XCB_ATOM_NONE) {
        app->removeNativeEventFilter(this);
    }
}

bool ArrivingCloseRequests::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, as window managers do, so it is masked off
    // before comparing the type.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    // internalWinId, unlike winId, does not create a native window just to compare ids.
    if (client->format == 32 && client->data.data32[0] == deleteWindowAtom_ &&
        window_.internalWinId() == client->window) {
        requested_();
    }
    return false;
}

} // namespace lumivant
