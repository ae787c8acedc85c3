/*
 * Tells whether a device still needs programs or kernels compiled ahead of rendering, and does
 * that work, by passing each call to a short-lived opencl helper made over this command's own
 * queue.
 */
#include "gpu/GPULibraryCache.h"

#include "gpu/impl/Command.h"
#include "gpu/opencl/DriverKernelCache.h"
#include "gpu/opencl/Program.h"

namespace lumivant {

GPULibraryCache::GPULibraryCache(const void* command_queue) : Command(command_queue, true) {}

bool GPULibraryCache::has_cache(const std::string& source) const {
    // The device is asked first, so where the binary cache is not used no opencl::Function is made
    // and the source is not looked up.
    return !opencl::uses_binary_cache(command_->device()) || opencl::Function(*command_).has_cached_binary(source);
}

bool GPULibraryCache::compile_cache(const std::string& source) const {
    return opencl::Function(*command_).build_and_store_binary(source);
}

bool GPULibraryCache::has_compiled_kernels(const std::string& launches_name) const {
    return opencl::DriverKernelCache(*command_, {}, launches_name).warm();
}

std::size_t GPULibraryCache::compile_kernels(const std::string& launches_name,
                                             const std::function<void()>& launches) const {
    return opencl::DriverKernelCache(*command_, {}, launches_name).compile(launches);
}

} // namespace lumivant
