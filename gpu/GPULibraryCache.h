#pragma once
// Lets the device manager test and fill the program binary cache for a device ahead of the first
// processing (the build is long; run compile_cache on a worker thread). Where the driver compiles
// each kernel at its first launch instead and keeps it in a cache of its own (PoCL), it also tells
// whether that cache holds the kernels of the first renders, and records them once they are
// compiled (gpu/opencl/DriverKernelCache.h).
#include "gpu/Command.h"

#include <cstddef>
#include <functional>
#include <string>

namespace lumivant {

class GPULibraryCache : public Command {
public:
    explicit GPULibraryCache(const void* command_queue);

    // Whether nothing needs building ahead for the queue's device: the binary of this program
    // text is cached, or the device does not use the binary cache (its driver keeps compiled
    // kernels itself).
    virtual bool has_cache(const std::string& source) const;
    // Builds the text and stores its binary (where the device uses the binary cache); throws
    // std::runtime_error with the build log.
    virtual bool compile_cache(const std::string& source) const;

    // Whether no kernel needs compiling ahead: the driver compiles at build time, or its cache
    // holds every kernel a former compile_kernels of the launches of this name recorded for the
    // queue's program. A few file checks.
    virtual bool has_compiled_kernels(const std::string& launches_name) const;
    // Runs the launches (what the first renders launch, on this queue) and records the kernels the
    // driver compiled for them under the launches' name; gives the number it compiled. Exceptions
    // of the launches reach the caller.
    virtual std::size_t compile_kernels(const std::string& launches_name, const std::function<void()>& launches) const;
};

} // namespace lumivant
