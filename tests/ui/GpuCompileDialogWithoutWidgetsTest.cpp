// A program without widgets (a QCoreApplication, as the export and the kernel compilers have) that
// follows the device managers' waits as start-up does: a preparation's news, its wait's begin and
// end, reach the window's listener on the application's thread (the end is told from the
// manager's), and it shows nothing and leaves the program running.
#include "app/Settings.h"
#include "gpu/DeviceCache.h"
#include "gpu/GPULibraryCache.h"
#include "session/DeviceManager.h"
#include "ui/GpuCompileDialog.h"

#include "support/TestApplication.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace lumivant;

namespace {

// A program to build whose build ends at once (nothing is compiled).
class UnbuiltProgramCache : public GPULibraryCache {
public:
    using GPULibraryCache::GPULibraryCache;
    bool has_cache(const std::string&) const override { return false; }
    bool has_compiled_kernels(const std::string&) const override { return true; }
    bool compile_cache(const std::string&) const override { return true; }
};

} // namespace

TEST(GpuCompileDialogWithoutWidgets, APreparationsWaitIsToldOnTheApplicationsThreadAndShowsNothing) {
    const auto app = test::makeTestApplication<QCoreApplication>("gpu-compile-dialog-without-widgets-test");
    ::setenv("XDG_DATA_HOME", test::makeTempDir("compile-dialog-without-widgets").c_str(), 1);
    Settings::instance().system.deviceId = std::string();
    const rx::Disposable shown = GpuCompileDialog::showWhileDevicesPrepare();
    std::vector<bool> told;
    std::vector<bool> onApplicationThread;
    const rx::Disposable heard = GpuDeviceManager::waitSubject().subscribe([&](DeviceWait news) {
        onApplicationThread.push_back(QThread::currentThread() == app->thread());
        told.push_back(news.waiting);
    });
    const auto pool = std::make_shared<gpu_device_cache>();
    ASSERT_FALSE(pool->get_device_list().empty()) << "an OpenCL device is needed";

    GpuDeviceManager manager(pool, [](const void* queue) { return std::make_unique<UnbuiltProgramCache>(queue); });
    QTimer tick; // wakes the wait for events below
    tick.start(10);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!(manager.buildDone() && told.size() == 2) && elapsed.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    EXPECT_EQ(told, (std::vector<bool>{true, false})) << "the wait's begin and end reached the listener";
    EXPECT_EQ(onApplicationThread, (std::vector<bool>{true, true}));
    EXPECT_TRUE(QApplication::allWidgets().isEmpty());
}
