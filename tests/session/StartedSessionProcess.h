#pragma once
// Start-up's part for the session's tests on the real OpenCL device, once per test process: the
// application object, the build's program cache and records of the driver's compiled kernels, the
// built-in profile set in the user's folders (installed once per build: InstalledProfileSet.h),
// the services wired, the film-profile catalogue, the device manager and the colour registry.
// Register it with ::testing::AddGlobalTestEnvironment. Needs LUMIVANT_FILM_PROFILES_DIR.
#include "app/AppStatus.h"
#include "app/Paths.h"
#include "app/ServiceConnections.h"
#include "gpu/opencl/DriverKernelCache.h"
#include "gpu/opencl/Program.h"
#include "imaging/IccManager.h"
#include "profiles/CoreAssetsManager.h"
#include "profiles/User.h"
#include "session/DeviceManager.h"

#include "InstalledProfileSet.h"
#include "support/GpuTestEnvironment.h"
#include "support/TestApplication.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace lumivant::test {

// The services of start-up on the device, once the application object exists: empty when they
// started, otherwise what failed (for programs of the tests that are no test themselves).
inline std::string sessionServicesStarted() {
    opencl::set_program_cache_dir(gpuProgramCacheDir());
    opencl::set_driver_kernel_records_dir(gpuDriverKernelRecordsDir());
    const std::string folder = std::make_shared<platform::User>(paths::bundleIdV7(), 14)->userDataFolder();
    if (const Error installed = layInstalledProfileSet(LUMIVANT_FILM_PROFILES_DIR, folder); !installed.ok())
        return "profile set: " + installed.message();
    connectServices();
    CoreAssetsManager::instance().init();
    // The catalogue's load posts the profile-reload command; as in the program, it runs before
    // any image is opened.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    if (!DeviceManager::instance().hasSavedDevice()) return "an OpenCL device is needed";
    // The tests start as a warm start does: a cold device's preparation would only delay their
    // first pictures (the program goes on meanwhile: tests/ui/DevicePreparationTest.cpp).
    DeviceManager::instance().waitForPreparation();
    if (!AppStatus::instance().canProcess()) return "the OpenCL device cannot process";
    return {};
}

inline void startSessionServices() {
    const std::string failed = sessionServicesStarted();
    ASSERT_TRUE(failed.empty()) << failed;
    IccManager::instance(); // made before a test watches the log
}

class StartedSessionProcess : public ::testing::Environment {
public:
    explicit StartedSessionProcess(const char* name) : name_(name) {}
    void SetUp() override {
        app_ = makeTestApplication<QApplication>(name_);
        startSessionServices();
    }
    void TearDown() override { app_.reset(); }

private:
    const char* name_;
    std::unique_ptr<QApplication> app_;
};

} // namespace lumivant::test
