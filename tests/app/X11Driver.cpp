// Drives a GUI program on the X server named by DISPLAY: starts the program, waits until a
// top-level window with the given title is mapped, saves a screenshot of the screen, asks the
// window to close (WM_DELETE_WINDOW, as a window manager does) and exits with the program's
// exit code.
//
//   lumivant_x11_driver <screenshot.png> <window title> <program> [arguments...]
//
// With LUMIVANT_X11_DRIVER_MAPS naming a file, the program's memory map (/proc/<pid>/maps) is
// copied there when the screenshot is taken: what the program has loaded by its painted window.
//
// Exit codes of its own: 100 usage, 101 no X display, 102 no such window in time, 103 the
// program did not end after the close request, 104 the screenshot could not be saved.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include "support/XcbProperties.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>

namespace {

using lumivant::test::atom;
using lumivant::test::textProperty;

// How many colours a coarse grid of the picture shows.
int distinctColours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
    }
    return static_cast<int>(colours.size());
}

// A viewable child of the root (Qt maps its top-level windows there when no window manager
// runs) whose name is the title.
std::optional<xcb_window_t> findWindow(xcb_connection_t* connection, xcb_window_t root, const std::string& title) {
    const xcb_atom_t netWmName = atom(connection, "_NET_WM_NAME");
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (tree == nullptr) {
        return std::nullopt;
    }
    std::optional<xcb_window_t> found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (viewable && (textProperty(connection, children[i], netWmName) == title ||
                         textProperty(connection, children[i], XCB_ATOM_WM_NAME) == title)) {
            found = children[i];
        }
    }
    std::free(tree);
    return found;
}

void requestClose(xcb_connection_t* connection, xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <screenshot.png> <window title> <program> [arguments...]\n", argv[0]);
        return 100;
    }
    // The driver and the program both draw on the X server, whatever the caller's platform.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const QString screenshot = QString::fromLocal8Bit(argv[1]);
    const std::string title = argv[2];

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        return 101;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.setProgram(QString::fromLocal8Bit(argv[3]));
    QStringList arguments;
    for (int i = 4; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    program.setArguments(arguments);
    program.start();

    // Deadlines only: each wait ends as soon as what it waits for is there, however long a busy
    // machine takes to get there.
    std::optional<xcb_window_t> window;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!window && std::chrono::steady_clock::now() < deadline && program.state() != QProcess::NotRunning) {
        QThread::msleep(100);
        window = findWindow(connection, root, title);
    }
    if (!window) {
        program.kill();
        program.waitForFinished();
        std::fprintf(stderr, "x11-driver: no window \"%s\"\n", title.c_str());
        return 102;
    }
    // Let the window paint before the picture is taken: a mapped window is black until its first
    // paint, which a loaded machine can delay, and may paint in several rounds. Wait for a picture
    // that shows something (a few colours) and stays the same over two looks a quarter second apart.
    QImage picture = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const auto paintDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    for (int same = 0; same < 1 && std::chrono::steady_clock::now() < paintDeadline &&
                       program.state() != QProcess::NotRunning;) {
        QThread::msleep(250);
        const QImage next = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        same = distinctColours(next) > 3 && next == picture ? same + 1 : 0;
        picture = next;
    }
    const bool saved = picture.save(screenshot, "PNG");
    if (const QByteArray mapsCopy = qgetenv("LUMIVANT_X11_DRIVER_MAPS"); !mapsCopy.isEmpty()) {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
        QFile copy(QString::fromLocal8Bit(mapsCopy));
        if (maps.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly)) {
            copy.write(maps.readAll());
        }
    }

    requestClose(connection, *window);
    if (!program.waitForFinished(300000)) {
        program.kill();
        program.waitForFinished();
        return 103;
    }
    xcb_disconnect(connection);
    std::printf("x11-driver: exit %d\n", program.exitCode());
    if (!saved) {
        return 104;
    }
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : 105;
}
