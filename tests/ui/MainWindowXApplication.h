#pragma once
// The tests of the main window and the full-screen preview: one private Xvfb of 1920 x 1080 and
// one styled application with the program's services connected as start-up connects them
// (command tables, handler links), the built-in film profiles, the film-profile catalogue, the
// OpenCL device (PoCL) and the colour registry, made before the first test.
// Needs LUMIVANT_FILM_PROFILES_DIR.
#include "app/AppStatus.h"
#include "app/Paths.h"
#include "app/ServiceConnections.h"
#include "gpu/opencl/Program.h"
#include "imaging/IccManager.h"
#include "profiles/CoreAssetsManager.h"
#include "profiles/User.h"
#include "session/DeviceManager.h"
#include "tools/profile_tool/ProfileSet.h"

#include "support/GpuTestEnvironment.h"

#include "UiTestSupport.h"
#include "support/XvfbServer.h"

#include <QCursor>

#include <gtest/gtest.h>

#include <memory>

namespace lumivant::test {

class MainWindowXApplication : public ::testing::Environment {
public:
    void SetUp() override {
        server = std::make_unique<XvfbServer>("1920x1080x24");
        ASSERT_TRUE(server->running()) << "Xvfb did not start";
        server->becomeProcessDisplay();
        styledApplication();
        opencl::set_program_cache_dir(gpuProgramCacheDir());
        const std::string folder = std::make_shared<platform::User>(paths::bundleIdV7(), 14)->userDataFolder();
        const Error installed = tools::installProfileSet(LUMIVANT_FILM_PROFILES_DIR, folder);
        ASSERT_TRUE(installed.ok()) << installed.message();
        connectServices();
        CoreAssetsManager::instance().init();
        ASSERT_TRUE(DeviceManager::instance().hasSavedDevice()) << "an OpenCL device is needed";
        ASSERT_TRUE(AppStatus::instance().canProcess());
        IccManager::instance();
        QCursor::setPos(1919, 1079);
    }
    std::unique_ptr<XvfbServer> server;
};

} // namespace lumivant::test
