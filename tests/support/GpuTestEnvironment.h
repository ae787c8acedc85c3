#pragma once
// The OpenCL side of a test process: one queue pool and one command queue shared by every test
// of the process (so the program is built or loaded once), and a program binary cache folder in
// the build tree shared by all test processes. Header-only: link lumivant_gpu to use it.
// A test needing OpenCL fails (never skips) when there is no device.
#include "gpu/DeviceCache.h"
#include "gpu/TextureDesc.h"
#include "gpu/TextureStorage.h"
#include "gpu/opencl/Program.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace lumivant::test {

// A folder of the build tree that test processes share (under the temporary folder when no build
// tree is known), made when missing.
inline std::string sharedTestFolder(const std::string& name) {
    const char* build = std::getenv("LUMIVANT_BUILD_DIR");
    std::filesystem::path dir = (build != nullptr && *build != '\0')
                                    ? std::filesystem::path(build) / name
                                    : std::filesystem::temp_directory_path() / ("lumivant-test-" + name);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// Where test processes keep program binaries: <build>/gpu-cache (never the user's folder).
inline std::string gpuProgramCacheDir() { return sharedTestFolder("gpu-cache"); }

// Where test processes keep the records of the driver's compiled kernels: <build>/driver-kernels,
// beside the driver's folder they all share (POCL_CACHE_DIR), so a process starts as warm as the
// program does once the first one has prepared the device.
inline std::string gpuDriverKernelRecordsDir() { return sharedTestFolder("driver-kernels"); }

// With LUMIVANT_TEST_OTHER_TEXTURE_STORAGE set (the "/other_texture_storage" ctest variants),
// every texture and program of the process takes the storage the default device would not take.
inline void forceOtherTextureStorage(gpu_device_cache& pool) {
    const char* other = std::getenv("LUMIVANT_TEST_OTHER_TEXTURE_STORAGE");
    if (other == nullptr || *other == '\0') {
        return;
    }
    const void* queue = pool.get_default_command_queue();
    set_forced_texture_storage(std::nullopt);
    const TextureStorage natural = texture_storage(queue);
    pool.return_command_queue(queue);
    set_forced_texture_storage(natural == TextureStorage::image ? TextureStorage::buffer : TextureStorage::image);
}

// The process's queue pool; throws std::runtime_error when there is no OpenCL device.
inline gpu_device_cache& gpuPool() {
    static gpu_device_cache* pool = [] {
        opencl::set_program_cache_dir(gpuProgramCacheDir());
        auto* made = new gpu_device_cache(); // lives until exit, like the application's pool
        if (made->get_default_device() == nullptr) {
            throw std::runtime_error("no OpenCL device: install pocl-opencl-icd (scripts/install-deps)");
        }
        forceOtherTextureStorage(*made);
        return made;
    }();
    return *pool;
}

// The one command queue of the test process (never returned).
inline const void* gpuQueue() {
    static const void* queue = gpuPool().get_default_command_queue();
    return queue;
}

// A texture description with the given size, format and type, the rest default.
inline TextureDesc textureDesc(std::uint64_t width, std::uint64_t height,
                               TextureDesc::PixelFormat format = TextureDesc::rgba32float,
                               TextureDesc::Type type = TextureDesc::i2D) {
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.pixel_format = format;
    desc.type = type;
    return desc;
}

} // namespace lumivant::test
