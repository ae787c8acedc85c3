// A process that quits right after closing raw documents, the way the editor's process does:
// start-up's part for the session (as StartedSessionProcess.h: the build tree's program cache and
// driver kernel records, so it starts warm like the test processes), the images of the arguments
// opened and each edited, closeSession(true), then main's last step before exit. Run by
// EditorSessionClosingTest.cpp in a data home of its own; exit code 0 when it got through.
#include "app/AppStatus.h"
#include "app/ExitWait.h"
#include "app/Paths.h"
#include "app/ServiceConnections.h"
#include "gpu/opencl/DriverKernelCache.h"
#include "gpu/opencl/Program.h"
#include "profiles/CoreAssetsManager.h"
#include "profiles/User.h"
#include "profiles/XmpToolkit.h"
#include "session/DeviceManager.h"
#include "session/EditorSession.h"

#include "InstalledProfileSet.h"
#include "support/GpuTestEnvironment.h"

#include <QApplication>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace lumivant;

int main(int argc, char** argv) {
    xmp::ensureToolkitInitialised();
    QApplication app(argc, argv);
    opencl::set_program_cache_dir(test::gpuProgramCacheDir());
    opencl::set_driver_kernel_records_dir(test::gpuDriverKernelRecordsDir());
    const std::string folder = std::make_shared<platform::User>(paths::bundleIdV7(), 14)->userDataFolder();
    if (const Error installed = test::layInstalledProfileSet(LUMIVANT_FILM_PROFILES_DIR, folder); !installed.ok()) {
        std::cerr << "profile set: " << installed.message() << std::endl;
        return 2;
    }
    connectServices();
    CoreAssetsManager::instance().init();
    if (!DeviceManager::instance().hasSavedDevice()) {
        std::cerr << "no OpenCL device" << std::endl;
        return 3;
    }
    DeviceManager::instance().waitForPreparation();
    if (!AppStatus::instance().canProcess()) {
        std::cerr << "the OpenCL device cannot process" << std::endl;
        return 3;
    }

    EditorSession& session = EditorSession::instance();
    session.openImages(std::vector<std::string>(argv + 1, argv + argc), "");
    for (int i = 0; i < session.documentCount(); ++i) {
        session.switchDocument(i);
        states::Bloom bloom = session.currentDocument()->editSettings.state.bloom_options;
        bloom.impact.value = 10.0f + i;
        session.setBloom(bloom, true, false);
    }
    session.closeSession(true);
    return finishBeforeExit(0);
}
