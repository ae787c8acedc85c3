#include "support/BenchQueue.h"

#include "gpu/DeviceCache.h"
#include "gpu/opencl/Program.h"

#include <filesystem>
#include <stdexcept>

namespace lumivant::bench {

const void* benchQueue() {
    static const void* command_queue = [] {
        const auto dir = std::filesystem::temp_directory_path() / "lumivant-bench-gpu-cache";
        std::filesystem::create_directories(dir);
        opencl::set_program_cache_dir(dir.string());
        auto* pool = new gpu_device_cache(); // lives as long as the process: queues of it are used until exit
        const void* made = pool->get_default_command_queue();
        if (made == nullptr)
            throw std::runtime_error("no OpenCL device");
        return made;
    }();
    return command_queue;
}

} // namespace lumivant::bench
