#include "SessionBenchStartUp.h"

#include "app/Paths.h"
#include "gpu/opencl/Program.h"
#include "profiles/CoreAssetsManager.h"
#include "profiles/User.h"
#include "session/DeviceManager.h"
#include "tools/profile_tool/ProfileSet.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace lumivant::bench {

namespace fs = std::filesystem;

void startSessionProcess() {
    static const bool started = [] {
        std::string home = (fs::temp_directory_path() / "lumivant-bench-session-XXXXXX").string();
        if (::mkdtemp(home.data()) == nullptr) throw std::runtime_error("no temporary folder");
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0); // in case the program is not cached yet
        const fs::path programs = fs::temp_directory_path() / "lumivant-bench-gpu-cache";
        fs::create_directories(programs);
        opencl::set_program_cache_dir(programs.string());
        const std::string folder = std::make_shared<platform::User>(paths::bundleIdV7(), 14)->userDataFolder();
        const Error installed = tools::installProfileSet(LUMIVANT_FILM_PROFILES_DIR, folder);
        if (!installed.ok()) throw std::runtime_error("profile set not installed: " + installed.message());
        CoreAssetsManager::instance().init();
        if (!DeviceManager::instance().hasSavedDevice()) throw std::runtime_error("no OpenCL device");
        return true;
    }();
    (void)started;
}

} // namespace lumivant::bench
