/*
 * Hands the benchmarks OpenCL queues from one device pool, made at the first request after the
 * program cache folder is set.
 */
#include "support/BenchQueue.h"

#include "gpu/DeviceCache.h"
#include "gpu/opencl/Program.h"

#include <filesystem>
#include <stdexcept>

namespace lumivant::bench {

namespace {

gpu_device_cache& benchPool() {
    static gpu_device_cache* pool = [] {
        const auto dir = std::filesystem::temp_directory_path() / "lumivant-bench-gpu-cache";
        std::filesystem::create_directories(dir);
        opencl::set_program_cache_dir(dir.string());
        return new gpu_device_cache(); // lives as long as the process: queues of it are used until exit
    }();
    return *pool;
}

const void* takeQueue() {
    const void* made = benchPool().get_default_command_queue();
    if (made == nullptr)
        throw std::runtime_error("no OpenCL device");
    return made;
}

} // namespace

const void* benchQueue() {
    // A throw leaves the static unset, so the next call tries again.
    static const void* command_queue = takeQueue();
    return command_queue;
}

const void* anotherBenchQueue() {
    // Makes the shared queue first, so it is the pool's first request whichever function a
    // benchmark calls.
    benchQueue();
    return takeQueue();
}

} // namespace lumivant::bench
