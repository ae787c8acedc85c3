// AppStatus: one dialog however many threads report a GPU error, the one-time no-GPU message and
// film-profile prompt. Each test has its own AppStatus; the device manager is the real one over
// the machine's OpenCL devices, the catalogue the real one over an empty data folder.
#include "app/AppStatus.h"
#include "app/ServiceConnections.h"
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "gpu/opencl/Program.h"
#include "session/DeviceManager.h"

#include "support/ConsoleCapture.h"
#include "support/DialogWatcher.h"
#include "SettingsTestSupport.h"
#include "support/GpuTestEnvironment.h"
#include "support/TestApplication.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace lumivant;

namespace {

class AppStatusTest : public test::DataHomeTest {
protected:
    void SetUp() override {
        DataHomeTest::SetUp();
        // The device manager finds the program built by earlier test processes.
        opencl::set_program_cache_dir(test::gpuProgramCacheDir());
        if (QApplication::instance() == nullptr) {
            app = test::makeTestApplication<QApplication>("app-status-test");
        }
    }
    void TearDown() override { UIStateStore::instance().mainWindow = nullptr; }

    static void turnEventLoop(int milliseconds) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    // Runs the call on `count` threads at once (each given its number) and waits for them all.
    static void onThreads(int count, const std::function<void(int)>& call) {
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i) {
            threads.emplace_back(call, i);
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }

    std::unique_ptr<QApplication> app;
};

TEST_F(AppStatusTest, EightThreadsReportingShowOneDialog) {
    QWidget window;
    UIStateStore::instance().mainWindow = &window;
    AppStatus status;
    test::DialogWatcher watcher;

    onThreads(8, [&status](int i) { status.reportGpuError("GPU failure " + std::to_string(i)); });
    turnEventLoop(500);
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen()[0].title, "Error");
    EXPECT_EQ(watcher.seen()[0].text.rfind("GPU failure ", 0), 0u);
    EXPECT_TRUE(status.gpuErrorReported());
    EXPECT_FALSE(status.canProcess()) << "for the rest of the process";
    EXPECT_FALSE(status.checkProcessingReady());
    turnEventLoop(100);
    EXPECT_EQ(watcher.seen().size(), 1u);
}

TEST_F(AppStatusTest, MemoryErrorIsShownOnceAndDoesNotStopProcessing) {
    QWidget window;
    UIStateStore::instance().mainWindow = &window;
    AppStatus status;
    test::DialogWatcher watcher;
    onThreads(4, [&status](int) { status.reportMemoryError("image too large"); });
    turnEventLoop(300);
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen()[0].text, "image too large");
    EXPECT_TRUE(status.memoryErrorReported());
    EXPECT_FALSE(status.gpuErrorReported()) << "an image too large for the device is no broken device";

    status.reportGpuError("device lost");
    turnEventLoop(300);
    ASSERT_EQ(watcher.seen().size(), 2u) << "a GPU error after it is still shown";
    EXPECT_EQ(watcher.seen()[1].text, "device lost");
}

TEST_F(AppStatusTest, ErrorBeforeTheWindowIsShownOnceTheWindowIsThere) {
    AppStatus status;
    test::DialogWatcher watcher;
    status.reportGpuError("early failure");
    turnEventLoop(200);
    EXPECT_TRUE(watcher.seen().empty()) << "no window yet";

    QWidget window;
    UIStateStore::instance().mainWindow = &window;
    status.showPendingGpuError();
    turnEventLoop(300);
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen()[0].text, "early failure");
    status.showPendingGpuError();
    turnEventLoop(100);
    EXPECT_EQ(watcher.seen().size(), 1u) << "shown once";
}

TEST_F(AppStatusTest, WithoutADeviceTheFirstCheckShowsTheMessageAndLaterOnesAreSilent) {
    DeviceManager::instance(); // lists the machine's devices and saves one
    Settings::instance().system.deviceId = std::string("No such device: anywhere");
    AppStatus status;
    test::DialogWatcher watcher;
    EXPECT_FALSE(status.hasGpuDevice());
    EXPECT_FALSE(status.checkProcessingReady());
    EXPECT_FALSE(status.checkProcessingReady());
    EXPECT_FALSE(status.canProcess());
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen()[0].title, "Error");
    EXPECT_EQ(watcher.seen()[0].text,
              "No GPU device selected.\n\nGo to Preferences and select a GPU.\n\nNote: Most powerful GPU should be "
              "selected.\nRestart of Lumivant plugin may be required.");
    EXPECT_TRUE(status.noGpuMessageShown());
}

TEST_F(AppStatusTest, MissingProfilesPromptOnceUntilReset) {
    GpuDeviceManager& devices = DeviceManager::instance();
    ASSERT_FALSE(devices.devices().empty()) << "an OpenCL device is needed";
    ASSERT_TRUE(devices.ensureDevice());
    AppStatus status;
    test::DialogWatcher watcher(QStringLiteral("Later"));
    ASSERT_TRUE(status.hasGpuDevice());
    ASSERT_FALSE(status.hasFilmProfiles()) << "an empty data folder has no profiles";

    EXPECT_FALSE(status.checkProcessingReady());
    EXPECT_FALSE(status.checkProcessingReady());
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen()[0].title, "Film Profiles Update");
    EXPECT_TRUE(status.profilePromptIssued());

    status.resetProfilePrompt();
    EXPECT_FALSE(status.checkProcessingReady());
    EXPECT_EQ(watcher.seen().size(), 2u) << "prompted again after the reset";
}

TEST_F(AppStatusTest, UpdateNowStartsTheProfileUpdater) {
    GpuDeviceManager& devices = DeviceManager::instance();
    ASSERT_TRUE(devices.ensureDevice()) << "an OpenCL device is needed";
    connectServices(); // start-up fills the command registry with the global commands
    AppStatus status;
    // The log's lines as they are written: its file is the process's, in the data home of
    // whichever test logged first.
    test::ConsoleCapture log;
    test::DialogWatcher watcher(QStringLiteral("Update now"));
    EXPECT_FALSE(status.checkProcessingReady());
    ASSERT_EQ(watcher.seen().size(), 1u);
    // The command ran the updater; beside the test program there is no bundle helper, so the
    // updater reports its error line.
    const auto told = [&] { return log.text().find("*ERROR* [Core Tools] Profile Updater error: Unknown error") != std::string::npos; };
    QElapsedTimer waited;
    waited.start();
    while (!told() && waited.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(told()) << log.text();
}

} // namespace
