/*
 * Brings a process to the state the session benchmarks need and gives them the means to drive the
 * GUI thread by hand. Start-up is held in function-local statics, so repeated calls do the work
 * once, and the application start-up runs the process start-up first. No event loop is started
 * here: posted work is delivered by pumping, which closing the documents relies on too.
 */
#include "SessionBenchStartUp.h"

#include "app/Paths.h"
#include "app/UIStateStore.h"
#include "gpu/opencl/Program.h"
#include "profiles/CoreAssetsManager.h"
#include "profiles/User.h"
#include "session/DeviceManager.h"
#include "session/EditorSession.h"
#include "session/Renderer.h"
#include "support/TempFolder.h"
#include "tools/profile_tool/ProfileSet.h"

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace lumivant::bench {

namespace fs = std::filesystem;

void startSessionProcess() {
    // A throw leaves this static uninitialised, so the next call runs the block again, with the
    // home folder already made.
    static const bool started = [] {
        // The private home goes with the process.
        static const OwnedFolder home("lumivant-bench-session");
        ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0); // in case the program is not cached yet
        // Kept outside the private home under a fixed name, so built programs outlast the process
        // and later runs can use them.
        const fs::path programs = fs::temp_directory_path() / "lumivant-bench-gpu-cache";
        fs::create_directories(programs);
        opencl::set_program_cache_dir(programs.string());
        const std::string folder = std::make_shared<platform::User>(paths::bundleIdV7(), 14)->userDataFolder();
        const Error installed = tools::installProfileSet(LUMIVANT_FILM_PROFILES_DIR, folder);
        if (!installed.ok()) throw std::runtime_error("profile set not installed: " + installed.message());
        CoreAssetsManager::instance().init();
        if (!DeviceManager::instance().hasSavedDevice()) throw std::runtime_error("no OpenCL device");
        DeviceManager::instance().waitForPreparation(); // measured runs do not share the cores with it
        return true;
    }();
    (void)started;
}

void startSessionApplication(const char* name) {
    // QApplication refers to argc and argv for its whole life, so both and the name's buffer are
    // static; the first call's name stays.
    static int argc = 1;
    static std::string kept = name;
    static char* argv[] = {kept.data(), nullptr};
    // Never destroyed: at exit Qt's own statics (the input devices' list among them) may be gone
    // before a static application would be.
    static const QApplication* application = [] {
        startSessionProcess(); // sets the offscreen platform
        return new QApplication(argc, argv);
    }();
    (void)application;
    UIStateStore::instance().ready = true;
}

void setCentredViewport(Renderer& renderer, int width, int height) {
    const cv::Size prepared = renderer.preparedSize();
    if (prepared.width < width || prepared.height < height) throw std::runtime_error("not prepared");
    Viewport viewport;
    viewport.imageSize = {prepared.width, prepared.height};
    // A 6000 x 4000 image with a 1920 x 1080 view gives x = 2040 and y = 1460, normalized to 0.34
    // and 0.365.
    const int x = (prepared.width - width) / 2, y = (prepared.height - height) / 2;
    viewport.pixelRect = {x, y, width, height};
    viewport.normalizedRect = {static_cast<float>(x) / prepared.width, static_cast<float>(y) / prepared.height,
                               static_cast<float>(width) / prepared.width, static_cast<float>(height) / prepared.height};
    viewport.displaySize = {width, height};
    viewport.scale = 1.0f;
    renderer.setViewport(viewport);
}

// Has no time limit: a condition that never comes true hangs the caller.
void pumpUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One more round delivers what was posted between the last round and `done` turning true.
    QCoreApplication::processEvents();
}

void closeDocumentsAndWaitForTheirRelease() {
    EditorSession& session = EditorSession::instance();
    session.clearDocuments();
    // The condition does work as well: each round purges retired renderers, then checks whether
    // any remain.
    pumpUntil([&] {
        session.purgeRetiredRenderers();
        return session.retiredRenderers().empty();
    });
    if (!session.waitForRendererReleases(std::chrono::minutes(2))) {
        throw std::runtime_error("the documents' renderers were not released within two minutes");
    }
}

} // namespace lumivant::bench
