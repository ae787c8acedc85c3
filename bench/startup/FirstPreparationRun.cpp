// One cold first preparation of the device in a process of its own, for bench_startup_first_preparation:
// fresh homes, program cache and driver kernel folder below the folder given, the built-in profiles
// installed, then the device manager made as the editor makes it, with the real kernel compilers.
// Prints "first <s> all <s>": seconds from the manager's making to the first picture's kernels
// compiled (the wait window closes) and to every first render's kernel compiled. Exit code 1 with
// the reason on the standard error when the preparation failed.
//
//   bench_startup_first_preparation_run <empty folder>
#include "app/Paths.h"
#include "gpu/DeviceCache.h"
#include "gpu/opencl/Program.h"
#include "profiles/CoreAssetsManager.h"
#include "profiles/User.h"
#include "session/DeviceManager.h"
#include "tools/profile_tool/ProfileSet.h"

#include "support/PrivateHomes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>

using namespace lumivant;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "bench_startup_first_preparation_run <empty folder>\n");
        return 1;
    }
    namespace fs = std::filesystem;
    const fs::path root = argv[1];
    bench::usePrivateHomes(root);
    fs::create_directories(root / "driver");
    fs::create_directories(root / "programs");
    ::setenv("POCL_CACHE_DIR", (root / "driver").c_str(), 1); // before the driver starts
    ::setenv("LUMIVANT_KERNEL_COMPILER", LUMIVANT_KERNEL_COMPILER_PROGRAM, 0); // unless named
    opencl::set_program_cache_dir((root / "programs").string());
    const std::string folder = std::make_shared<platform::User>(paths::bundleIdV7(), 14)->userDataFolder();
    if (const Error installed = tools::installProfileSet(LUMIVANT_FILM_PROFILES_DIR, folder); !installed.ok()) {
        std::fprintf(stderr, "profile set not installed: %s\n", installed.message().c_str());
        return 1;
    }
    CoreAssetsManager::instance().init();
    auto devices = std::make_shared<gpu_device_cache>();

    const auto start = std::chrono::steady_clock::now();
    const auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    GpuDeviceManager manager(devices);
    // Off the application's thread a queue waits for the first picture's kernels.
    const void* queue = std::async(std::launch::async, [&] { return manager.commandQueue(); }).get();
    const double first = since();
    manager.releaseCommandQueue(queue);
    manager.waitForPreparation();
    const double all = since();
    const GpuPreparation done = manager.lastPreparation();
    if (queue == nullptr || !done.failure.empty() || !done.kernelsCompiled) {
        std::fprintf(stderr, "the preparation failed: %s\n", done.failure.c_str());
        return 1;
    }
    std::printf("first %.3f all %.3f\n", first, all);
    std::fflush(nullptr);
    std::_Exit(0); // the driver's threads need no teardown
}
