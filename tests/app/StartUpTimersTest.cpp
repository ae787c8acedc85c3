#include "app/Settings.h"
#include "app/StartUpTimers.h"
#include "app/UpdateCheckService.h"

#include "SettingsTestSupport.h"
#include "support/TestApplication.h"

#include <QApplication>
#include <QDateTime>
#include <QUrl>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace lumivant;

namespace {
class StartUpTimers : public test::DataHomeTest {
protected:
    void SetUp() override {
        DataHomeTest::SetUp();
        app = test::makeTestApplication<QApplication>("start-up-timers-test");
    }
    std::unique_ptr<QApplication> app;
};

TEST_F(StartUpTimers, TopLevelWidgetsTakeNoFocusAfterTheFirstTimer) {
    // The update check stays off: no request may leave the machine.
    Settings::instance().system.checkForUpdatesAutomatically = false;
    QWidget first;
    QWidget second;
    first.setFocusPolicy(Qt::StrongFocus);
    second.setFocusPolicy(Qt::TabFocus);
    first.show();
    scheduleDeferredStartUp();
    // Until the first timer has run (its 10 ms can take much longer on a busy machine).
    QElapsedTimer timer;
    timer.start();
    while (first.focusPolicy() != Qt::NoFocus && timer.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(first.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(second.focusPolicy(), Qt::NoFocus) << "hidden top-level widgets too";
}

TEST_F(StartUpTimers, AutomaticCheckOffMakesNoRequest) {
    Settings& settings = Settings::instance();
    settings.system.checkForUpdatesAutomatically = false;
    settings.system.lastUpdateCheckTime = 0;
    autoUpdateCheck();
    EXPECT_EQ(settings.system.lastUpdateCheckTime.get(), 0) << "the check did not run";
}

TEST_F(StartUpTimers, AutomaticCheckRunsWhenItsTimerEnds) {
    // A short interval instead of 5 s, and a service whose requests cannot leave the machine
    // (nothing listens on port 9 of this host): the check stores its time before the request.
    constexpr int kIntervalMs = 100;
    UpdateCheckService service(QUrl(QStringLiteral("http://127.0.0.1:9")));
    service.setTransferTimeoutMs(2000);
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        Settings& settings = Settings::instance();
        settings.system.checkForUpdatesAutomatically = enabled;
        settings.system.lastUpdateCheckTime = 0;
        bool completed = false;
        const QMetaObject::Connection connection =
            QObject::connect(&service, &UpdateCheckService::checkCompleted, [&] { completed = true; });
        const qint64 scheduled = QDateTime::currentSecsSinceEpoch();
        QElapsedTimer sinceScheduled;
        sinceScheduled.start();
        scheduleDeferredStartUp({kIntervalMs, &service});
        // A timer of twice the interval, started after the check's: once it fires, the check's has.
        bool afterTheCheck = false;
        QTimer::singleShot(2 * kIntervalMs, [&] { afterTheCheck = true; });
        // The moment the check stores its time lies within the turn of the event loop that sees it
        // first: a turn that ended before the interval saw a check too early. A timer may fire up
        // to 5 % early (Qt's coarse timers).
        qint64 firstSeenBy = -1;
        while (!afterTheCheck || (enabled && !completed)) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            if (firstSeenBy < 0 && settings.system.lastUpdateCheckTime.get() != 0) firstSeenBy = sinceScheduled.elapsed();
            if (sinceScheduled.elapsed() > 120000) break;
        }
        if (enabled) {
            EXPECT_TRUE(completed) << "the request ran and ended";
            EXPECT_GE(settings.system.lastUpdateCheckTime.get(), scheduled);
            EXPECT_GE(firstSeenBy, kIntervalMs * 95 / 100) << "not before its interval";
        } else {
            EXPECT_FALSE(completed);
            EXPECT_EQ(settings.system.lastUpdateCheckTime.get(), 0) << "the setting is off";
        }
        QObject::disconnect(connection);
    }
}

} // namespace
