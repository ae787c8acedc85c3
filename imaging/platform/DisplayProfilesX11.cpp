// Display profiles on X11, after the "ICC Profiles in X" convention that colour managers
// (colord, GNOME, KDE, dispcalGUI) follow: a RandR output carries its profile in the output
// property "_ICC_PROFILE"; the root window carries "_ICC_PROFILE" for the first monitor and
// "_ICC_PROFILE_<n>" for monitor n, in Xinerama order. The output property wins where both
// exist. Monitor names are the names Qt's xcb platform gives its screens (RandR 1.5 monitor
// names, else output names), so the registry can match them to QScreen::name.
//
// A connection of our own is opened, so this runs on any thread without touching Qt's.
#include "imaging/platform/DisplayProfilesX11.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace lumivant::platform {
namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> adopt(T* reply) {
    return Reply<T>(reply, &std::free);
}

// One monitor of the desktop: its name and the RandR output whose property may hold its profile.
struct Monitor {
    QString name;
    xcb_randr_output_t output = XCB_NONE;
};

QString atomName(xcb_connection_t* connection, xcb_atom_t atom) {
    auto reply = adopt(xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
    if (!reply)
        return {};
    return QString::fromUtf8(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

xcb_atom_t existingAtom(xcb_connection_t* connection, const std::string& name) {
    auto reply = adopt(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Asks for one byte more than the limit: a reply with bytes left over is too large.
constexpr uint32_t kRequestLongs = (static_cast<uint32_t>(kMaxDisplayProfileBytes) + 1 + 3) / 4;

// Accepts a property of 8-bit items of 1 … kMaxDisplayProfileBytes bytes; anything else is
// no profile.
QByteArray acceptedProfile(uint8_t format, uint32_t bytesAfter, const void* data, int length) {
    if (format != 8 || bytesAfter != 0 || length < 1 || length > kMaxDisplayProfileBytes)
        return {};
    return QByteArray(static_cast<const char*>(data), length);
}

QByteArray rootProfile(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t atom) {
    if (atom == XCB_ATOM_NONE)
        return {};
    auto reply = adopt(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, kRequestLongs),
        nullptr));
    if (!reply)
        return {};
    return acceptedProfile(reply->format, reply->bytes_after, xcb_get_property_value(reply.get()),
                           xcb_get_property_value_length(reply.get()));
}

QByteArray outputProfile(xcb_connection_t* connection, xcb_randr_output_t output, xcb_atom_t atom) {
    if (output == XCB_NONE || atom == XCB_ATOM_NONE)
        return {};
    auto reply = adopt(xcb_randr_get_output_property_reply(
        connection,
        xcb_randr_get_output_property(connection, output, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, kRequestLongs, 0, 0),
        nullptr));
    if (!reply)
        return {};
    return acceptedProfile(reply->format, reply->bytes_after, xcb_randr_get_output_property_data(reply.get()),
                           xcb_randr_get_output_property_data_length(reply.get()));
}

// RandR 1.5: the active monitors, primary first, as the server lists them (Xinerama order).
std::vector<Monitor> randrMonitors(xcb_connection_t* connection, xcb_window_t root) {
    std::vector<Monitor> monitors;
    auto reply = adopt(xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, root, 1), nullptr));
    if (!reply)
        return monitors;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        Monitor monitor;
        monitor.name = atomName(connection, it.data->name);
        if (xcb_randr_monitor_info_outputs_length(it.data) > 0)
            monitor.output = xcb_randr_monitor_info_outputs(it.data)[0];
        monitors.push_back(monitor);
    }
    return monitors;
}

// RandR 1.2 – 1.4: the connected outputs that drive a CRTC, the primary output first.
std::vector<Monitor> randrOutputs(xcb_connection_t* connection, xcb_window_t root) {
    std::vector<Monitor> monitors;
    auto resources = adopt(xcb_randr_get_screen_resources_current_reply(
        connection, xcb_randr_get_screen_resources_current(connection, root), nullptr));
    if (!resources)
        return monitors;
    auto primary = adopt(
        xcb_randr_get_output_primary_reply(connection, xcb_randr_get_output_primary(connection, root), nullptr));
    const xcb_randr_output_t primaryOutput = primary ? primary->output : XCB_NONE;

    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int i = 0; i < count; ++i) {
        auto info = adopt(xcb_randr_get_output_info_reply(
            connection, xcb_randr_get_output_info(connection, outputs[i], resources->config_timestamp), nullptr));
        if (!info || info->crtc == XCB_NONE || info->connection != XCB_RANDR_CONNECTION_CONNECTED)
            continue;
        Monitor monitor{QString::fromUtf8(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                                          xcb_randr_get_output_info_name_length(info.get())),
                        outputs[i]};
        if (outputs[i] == primaryOutput)
            monitors.insert(monitors.begin(), monitor);
        else
            monitors.push_back(monitor);
    }
    return monitors;
}

// Without RandR Qt names the one screen after the display: ":0.0".
QString plainScreenName(const char* displayName, int screenNumber) {
    QString name = QString::fromLocal8Bit(displayName != nullptr ? displayName : std::getenv("DISPLAY"));
    const qsizetype colon = name.lastIndexOf(u':');
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > colon && colon >= 0)
        name.truncate(dot);
    return name + u'.' + QString::number(screenNumber);
}

std::vector<Monitor> desktopMonitors(xcb_connection_t* connection, xcb_window_t root, const char* displayName,
                                     int screenNumber) {
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
    if (randr != nullptr && randr->present) {
        auto version = adopt(
            xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), nullptr));
        if (version && version->major_version == 1 && version->minor_version >= 5) {
            if (auto monitors = randrMonitors(connection, root); !monitors.empty())
                return monitors;
        }
        if (version && (version->major_version > 1 || version->minor_version >= 3)) {
            if (auto monitors = randrOutputs(connection, root); !monitors.empty())
                return monitors;
        }
    }
    return {Monitor{plainScreenName(displayName, screenNumber), XCB_NONE}};
}

xcb_window_t rootWindow(xcb_connection_t* connection, int screenNumber) {
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem > 0 && i < screenNumber; ++i)
        xcb_screen_next(&it);
    return it.rem > 0 ? it.data->root : XCB_NONE;
}

} // namespace

QList<DisplayProfileRecord> enumerateDisplayProfiles(const char* displayName) {
    QList<DisplayProfileRecord> records;
    // No X display (a Wayland-only session, a headless run): no profiles, sRGB is used.
    if (displayName == nullptr && std::getenv("DISPLAY") == nullptr)
        return records;
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(displayName, &screenNumber),
                                                                            &xcb_disconnect);
    if (!connection || xcb_connection_has_error(connection.get()))
        return records;
    xcb_connection_t* c = connection.get();
    const xcb_window_t root = rootWindow(c, screenNumber);
    const xcb_atom_t profileAtom = existingAtom(c, "_ICC_PROFILE");
    if (root == XCB_NONE)
        return records;

    const std::vector<Monitor> monitors = desktopMonitors(c, root, displayName, screenNumber);
    for (std::size_t index = 0; index < monitors.size(); ++index) {
        const Monitor& monitor = monitors[index];
        QByteArray bytes = outputProfile(c, monitor.output, profileAtom);
        if (bytes.isEmpty()) {
            const xcb_atom_t rootAtom =
                index == 0 ? profileAtom : existingAtom(c, "_ICC_PROFILE_" + std::to_string(index));
            bytes = rootProfile(c, root, rootAtom);
        }
        if (bytes.isEmpty())
            continue;
        QString name = monitor.name;
        if (name.isEmpty())
            name = QStringLiteral("Display_%1").arg(records.size() + 1);
        records.append(DisplayProfileRecord{name, bytes});
    }
    return records;
}

QList<DisplayProfileRecord> platformDisplayProfiles() {
    return enumerateDisplayProfiles(nullptr);
}

} // namespace lumivant::platform
