#include "app/Settings.h"
#include "app/StartUpTimers.h"

#include "SettingsTestSupport.h"
#include "support/TestApplication.h"

#include <QApplication>
#include <QElapsedTimer>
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
} // namespace

TEST_F(StartUpTimers, TopLevelWidgetsTakeNoFocusAfterTheFirstTimer) {
    // The update check stays off: no request may leave the machine.
    Settings::instance().system.checkForUpdatesAutomatically = false;
    QWidget first;
    QWidget second;
    first.setFocusPolicy(Qt::StrongFocus);
    second.setFocusPolicy(Qt::TabFocus);
    first.show();
    scheduleDeferredStartUp();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 200) {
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
