// The update check against a small HTTP server on 127.0.0.1.
#include "app/Settings.h"
#include "app/UpdateCheckService.h"

#include "SettingsTestSupport.h"
#include "support/TestApplication.h"
#include "support/VersionServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace lumivant;

namespace {

using test::betaEntry;
using test::VersionServer;
// A constant function pointer gives versionEntry its short name here, which a using declaration
// could not do. Default arguments do not apply through a pointer, so each call has to pass the
// full list.
constexpr auto entry = &test::versionEntry;

class UpdateCheck : public test::DataHomeTest {
protected:
    // The base set-up runs first. Qt allows a single QCoreApplication at a time, so app is filled
    // only when none exists yet and stays null otherwise.
    void SetUp() override {
        DataHomeTest::SetUp();
        if (QCoreApplication::instance() == nullptr) {
            app = test::makeTestApplication<QCoreApplication>("update-check-test");
        }
        // Made once the application object (and its event dispatcher) exists.
        serverHolder = std::make_unique<VersionServer>();
    }

    // Runs one check and waits for its end (or for the limit).
    void check(UpdateCheckService& service, int limitMs = 10000) {
        // QSignalSpy::wait() answers true only for a signal that arrives while it waits. A
        // checkCompleted emitted inside requestVersionInfo() itself would therefore run into the
        // limit and fail here.
        QSignalSpy completed(&service, &UpdateCheckService::checkCompleted);
        service.requestVersionInfo();
        // A failed ASSERT leaves just this helper: the calling test goes on with its own
        // expectations.
        ASSERT_TRUE(completed.wait(limitMs));
    }

    // Declared before serverHolder so that it is destroyed after it: the server's sockets go while
    // the application object still exists.
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<VersionServer> serverHolder;
    // Valid only after SetUp() has filled serverHolder.
    VersionServer& server() { return *serverHolder; }
};

TEST_F(UpdateCheck, NewerBetaIsAnnouncedOnceAndTheAddressKept) {
    // The first entry has the higher version but belongs to another application, so the 1.0.0
    // expected below shows that it was passed over.
    server().body = "[" + entry("other.app", "linux", "beta", "9.0.0", "https://x.invalid") + "," +
                  betaEntry("1.0.0", "https://example.invalid/lumivant-1.0.0") + "]";
    UpdateCheckService service(server().url());
    QSignalSpy changed(&service, &UpdateCheckService::updateStateChanged);
    // Lives through the whole test, unlike the spy inside check(), and so counts both checks.
    QSignalSpy completed(&service, &UpdateCheckService::checkCompleted);

    check(service);
    EXPECT_EQ(server().lastPath, "/version-flat.json");
    // An ASSERT, because at(0) on an empty spy would be out of range.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(changed.at(0).at(0).toBool());
    EXPECT_TRUE(service.isUpdateAvailable());
    EXPECT_EQ(service.latestVersion(), "1.0.0");
    EXPECT_EQ(service.downloadUrl(), "https://example.invalid/lumivant-1.0.0");

    check(service);
    EXPECT_EQ(changed.count(), 1) << "the second identical check changes nothing";
    EXPECT_EQ(completed.count(), 2);

    service.clearUpdateAvailable();
    ASSERT_EQ(changed.count(), 2);
    EXPECT_FALSE(changed.at(1).at(0).toBool());
}

TEST_F(UpdateCheck, OnlyCompletedWhenNothingMatchesOrTheBodyIsUnusable) {
    // Each body fails for a reason of its own: the release channel, a capital in the platform (the
    // match is case-sensitive), another platform, an empty version, no JSON, an object in place of
    // the array, and no bytes. In the fourth, the empty first match ends the search, so the 9.0.0
    // behind it is not taken.
    const QByteArray bodies[] = {
        "[" + entry("com.lumivant.desktop", "linux", "release", "9.0.0", "https://x.invalid") + "]",
        "[" + entry("com.lumivant.desktop", "Linux", "beta", "9.0.0", "https://x.invalid") + "]",
        "[" + entry("com.lumivant.desktop", "windows", "beta", "9.0.0", "https://x.invalid") + "]",
        "[" + betaEntry("") + "," + betaEntry("9.0.0") + "]", // the first match has no version
        "not json at all",
        "{\"appId\":\"com.lumivant.desktop\"}",
        "",
    };
    for (const QByteArray& body : bodies) {
        server().body = body;
        // A new service for each body, so no result of an earlier round can carry over.
        UpdateCheckService service(server().url());
        QSignalSpy changed(&service, &UpdateCheckService::updateStateChanged);
        check(service);
        EXPECT_EQ(changed.count(), 0) << body.toStdString();
        EXPECT_FALSE(service.isUpdateAvailable()) << body.toStdString();
        EXPECT_TRUE(service.latestVersion().isEmpty()) << body.toStdString();
    }
}

TEST_F(UpdateCheck, SameVersionClearsAnEarlierAnnouncement) {
    UpdateCheckService service(server().url());
    QSignalSpy changed(&service, &UpdateCheckService::updateStateChanged);
    server().body = "[" + betaEntry("1.0.0-beta9") + "]";
    check(service);
    ASSERT_TRUE(service.isUpdateAvailable());

    // beta9 counted as newer than the running version, beta3 does not. The earlier announcement is
    // withdrawn with a second signal and its address is dropped, while latestVersion() still
    // reports what the server sent.
    server().body = "[" + betaEntry("1.0.0-beta3") + "]";
    check(service);
    EXPECT_FALSE(service.isUpdateAvailable());
    EXPECT_EQ(service.latestVersion(), "1.0.0-beta3");
    EXPECT_TRUE(service.downloadUrl().isEmpty());
    ASSERT_EQ(changed.count(), 2);
    EXPECT_FALSE(changed.at(1).at(0).toBool());
}

TEST_F(UpdateCheck, OnlyAnHttpsDownloadAddressIsKept) {
    server().body = "[" + betaEntry("2.0.0", "http://example.invalid/plain") + "]";
    UpdateCheckService service(server().url());
    check(service);
    // A plain http address costs only the address: the newer version is announced all the same.
    EXPECT_TRUE(service.isUpdateAvailable());
    EXPECT_TRUE(service.downloadUrl().isEmpty());
}

TEST_F(UpdateCheck, ServerThatNeverAnswersEndsAfterTheTimeout) {
    server().silent = true;
    UpdateCheckService service(server().url());
    // Far below the 10000 ms that check() waits, so the end seen is the service's own timeout and
    // not the test's limit.
    service.setTransferTimeoutMs(300);
    QSignalSpy changed(&service, &UpdateCheckService::updateStateChanged);
    check(service, 10000);
    EXPECT_EQ(server().requests, 1);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(UpdateCheck, UnreachableServerEndsInCompleted) {
    // Listening on port 0 lets the system choose a free port. Once closed, nothing listens there
    // and the connection is refused.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    UpdateCheckService service(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    check(service);
    EXPECT_FALSE(service.isUpdateAvailable());
}

TEST_F(UpdateCheck, CheckIfDueAskedOnceADay) {
    server().body = "[" + betaEntry("1.0.0") + "]";
    UpdateCheckService service(server().url());
    Settings& settings = Settings::instance();
    const qint64 now = QDateTime::currentSecsSinceEpoch();

    // This time is 86,339 seconds old, so it reaches the 86,400 of a full day only 61 seconds
    // later.
    settings.system.lastUpdateCheckTime = now - 86'399 + 60; // a minute's slack for a slow run
    service.checkIfDue();
    QCoreApplication::processEvents();
    EXPECT_EQ(settings.system.lastUpdateCheckTime.get(), now - 86'399 + 60) << "not due yet";

    settings.system.lastUpdateCheckTime = now - 86'400;
    QSignalSpy completed(&service, &UpdateCheckService::checkCompleted);
    service.checkIfDue();
    // At least now, not equal to it: the service reads the clock itself, later than the test did.
    EXPECT_GE(settings.system.lastUpdateCheckTime.get(), now) << "stored before the request";
    const std::string saved = test::readText(paths::settingsFile());
    EXPECT_NE(saved.find(std::to_string(settings.system.lastUpdateCheckTime.get())), std::string::npos)
        << "and saved";
    ASSERT_TRUE(completed.wait(10000));
    // Counts both calls of checkIfDue(), so the one that was not due sent nothing.
    EXPECT_EQ(server().requests, 1);
}

} // namespace
