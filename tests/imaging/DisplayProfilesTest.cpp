// Display profiles read from a private Xvfb server that the test starts and ends itself.
#include "imaging/platform/DisplayProfilesX11.h"

#include "IccTestSupport.h"
#include "imaging/DisplayScreens.h"
#include "imaging/IccManager.h"

#include "support/XvfbServer.h"

#include <gtest/gtest.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace lumivant {
namespace {

using test::XvfbServer;

// A client of the server that sets profile properties the way colour managers do.
class XClient {
public:
    // xcb_connect returns a connection object even when it fails, so the error has to be asked
    // for. On failure root stays XCB_NONE, which is what connected() tests, and the destructor may
    // still disconnect.
    explicit XClient(const char* display) : connection(xcb_connect(display, nullptr)) {
        if (xcb_connection_has_error(connection) == 0)
            root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    bool connected() const { return root != XCB_NONE; }
    ~XClient() { xcb_disconnect(connection); }

    // Waits for the server's answer and creates the atom if it does not exist yet. The reply is
    // allocated by xcb and freed here, after its value is copied out; a missing reply gives
    // XCB_ATOM_NONE.
    xcb_atom_t atom(const std::string& name) {
        auto* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
        const xcb_atom_t result = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return result;
    }

    // Large values go in appended pieces: one request holds at most a few megabytes.
    void setRootProperty(const std::string& name, const std::string& bytes) {
        const xcb_atom_t property = atom(name);
        constexpr std::size_t piece = 1 << 20;
        // The first piece replaces the old value and later ones append to it. For 19,999,999 bytes
        // that means 20 requests, the last carrying 77,055 bytes. The test for offset 0 lets an
        // empty string through once, so a property of zero length is really written.
        for (std::size_t offset = 0; offset < bytes.size() || offset == 0; offset += piece) {
            const std::size_t n = std::min(piece, bytes.size() - offset);
            xcb_change_property(connection, offset == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND, root,
                                property, XCB_ATOM_CARDINAL, 8, static_cast<uint32_t>(n), bytes.data() + offset);
            if (bytes.empty())
                break;
        }
        sync();
    }

    void deleteRootProperty(const std::string& name) {
        xcb_delete_property(connection, root, atom(name));
        sync();
    }

    // The first output of the screen and its name.
    std::pair<xcb_randr_output_t, std::string> firstOutput() {
        auto* resources = xcb_randr_get_screen_resources_current_reply(
            connection, xcb_randr_get_screen_resources_current(connection, root), nullptr);
        // One branch serves both a missing reply and a screen without outputs, since freeing a
        // null pointer does nothing. Callers recognise failure by XCB_NONE.
        if (resources == nullptr || xcb_randr_get_screen_resources_current_outputs_length(resources) == 0) {
            std::free(resources);
            return {XCB_NONE, {}};
        }
        // The list lies inside the reply, so the identifier is copied out before resources is
        // freed.
        const xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(resources)[0];
        auto* info = xcb_randr_get_output_info_reply(
            connection, xcb_randr_get_output_info(connection, output, resources->config_timestamp), nullptr);
        if (info == nullptr) {
            std::free(resources);
            return {XCB_NONE, {}};
        }
        // The name in the reply has no terminating zero; its length comes from a separate call.
        // The string is built before info is freed.
        std::string name(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info)),
                         xcb_randr_get_output_info_name_length(info));
        std::free(info);
        std::free(resources);
        return {output, name};
    }

    // Sent as a single request, unlike setRootProperty, so the profile must fit within the
    // server's request limit.
    void setOutputProperty(xcb_randr_output_t output, const std::string& bytes) {
        xcb_randr_change_output_property(connection, output, atom("_ICC_PROFILE"), XCB_ATOM_CARDINAL, 8,
                                         XCB_PROP_MODE_REPLACE, static_cast<uint32_t>(bytes.size()), bytes.data());
        sync();
    }

private:
    // The server handles a connection's requests in order, so an answer to this harmless query
    // means the earlier property changes are done. Without the wait, a reader on another
    // connection could still see the old value.
    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

    xcb_connection_t* connection;
    xcb_window_t root = XCB_NONE;
};

std::string fileText(const char* name) {
    const auto bytes = test::readBytes(test::builtinIccDir() / name);
    return {bytes.begin(), bytes.end()};
}

// The length is given because a profile is binary and may contain zero bytes, at which a plain C
// string would end.
QByteArray asBytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

TEST(DisplayProfilesX11, NoDisplayGivesNoProfiles) {
    EXPECT_TRUE(platform::enumerateDisplayProfiles(":4711").isEmpty()); // no server there
}

TEST(DisplayProfilesX11, ProfilesFromOutputAndRootProperties) {
    XvfbServer server;
    ASSERT_TRUE(server.running()) << "Xvfb did not start";
    XClient client(server.name());
    ASSERT_TRUE(client.connected());
    const auto [output, outputName] = client.firstOutput();
    ASSERT_NE(output, xcb_randr_output_t{XCB_NONE});

    // A display that never saw a profile.
    EXPECT_TRUE(platform::enumerateDisplayProfiles(server.name()).isEmpty());

    // The root window's profile belongs to the first monitor.
    const std::string srgb = fileText("sRGB Profile.icc");
    client.setRootProperty("_ICC_PROFILE", srgb);
    auto records = platform::enumerateDisplayProfiles(server.name());
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].name.toStdString(), outputName);
    EXPECT_EQ(records[0].bytes, asBytes(srgb));

    // The output's own property wins over the root window's.
    const std::string p3 = fileText("Display P3.icc");
    // The root property set above is still there, so this shows which of the two wins, not just
    // that the output's is read.
    client.setOutputProperty(output, p3);
    records = platform::enumerateDisplayProfiles(server.name());
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].bytes, asBytes(p3));

    // The registry loads it under the screen's name.
    const IccManager icc(test::builtinIccDir().string(), records);
    ASSERT_EQ(icc.displayProfiles().size(), 1u);
    EXPECT_EQ(icc.findDisplayProfile(outputName), icc.displayProfiles()[0].handle);
}

TEST(DisplayProfilesX11, ProfileSizeLimits) {
    XvfbServer server;
    ASSERT_TRUE(server.running()) << "Xvfb did not start";
    XClient client(server.name());
    ASSERT_TRUE(client.connected());
    struct Case {
        std::size_t size;
        bool accepted;
    };
    // Sizes on both sides of each limit: empty and 20,000,000 bytes are refused, 1 and 19,999,999
    // are taken. The content is a run of one letter and no real profile, so enumeration must judge
    // by size and leave the parsing to others.
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{19'999'999, true}, Case{20'000'000, false}}) {
        SCOPED_TRACE(c.size);
        client.setRootProperty("_ICC_PROFILE", std::string(c.size, 'p'));
        const auto records = platform::enumerateDisplayProfiles(server.name());
        ASSERT_EQ(records.size(), c.accepted ? 1 : 0);
        if (c.accepted) {
            EXPECT_EQ(records[0].bytes.size(), static_cast<qsizetype>(c.size));
        }
    }
    // Deleting the property is a different state from the empty value tried in the loop, and must
    // give no record either.
    client.deleteRootProperty("_ICC_PROFILE");
    EXPECT_TRUE(platform::enumerateDisplayProfiles(server.name()).isEmpty());
}

// Qt's own xcb screens on the same server carry the names the records are matched by, and
// their names reach other threads through the GUI thread.
void expectNamesMatchQtScreens(bool withRandr) {
    // Declared before the client and the application, so it is destroyed after them and the server
    // outlives both connections.
    XvfbServer server("640x480x24", withRandr);
    ASSERT_TRUE(server.running()) << "Xvfb did not start";
    XClient client(server.name());
    ASSERT_TRUE(client.connected());
    // Without RandR there is no output to hold the property, so the profile goes on the root
    // window instead.
    if (withRandr)
        client.setOutputProperty(client.firstOutput().first, fileText("AdobeRGB1998.icc"));
    else
        client.setRootProperty("_ICC_PROFILE", fileText("AdobeRGB1998.icc"));
    const auto records = platform::enumerateDisplayProfiles(server.name());
    ASSERT_EQ(records.size(), 1);

    // Qt takes writable argument strings and refers to argc and argv for as long as the
    // application lives, so these are locals declared ahead of it and not literals.
    std::string program = "test", platformOption = "-platform", xcb = "xcb", displayOption = "-display",
                display = server.name();
    char* argv[] = {program.data(), platformOption.data(), xcb.data(), displayOption.data(), display.data(), nullptr};
    int argc = 5;
    QGuiApplication app(argc, argv);
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    const std::string qtName = QGuiApplication::primaryScreen()->name().toStdString();
    EXPECT_EQ(records[0].name.toStdString(), qtName);

    EXPECT_EQ(primaryScreenName(), qtName); // on the GUI thread: read from Qt
    std::string seenElsewhere;
    // The GUI thread blocks in join() here and runs no event loop. A lookup that waited for it to
    // handle an event would hang this test.
    std::thread([&] { seenElsewhere = primaryScreenName(); }).join();
    EXPECT_EQ(seenElsewhere, qtName);
}

TEST(DisplayProfilesX11, NamesMatchQtScreens) {
    expectNamesMatchQtScreens(true);
}

TEST(DisplayProfilesX11, NamesMatchQtScreensWithoutRandr) {
    expectNamesMatchQtScreens(false);
}

} // namespace
} // namespace lumivant
