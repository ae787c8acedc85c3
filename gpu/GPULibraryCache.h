#pragma once
// Lets the device manager test and fill the program binary cache for a device ahead of the first
// processing (the build is long; run compile_cache on a worker thread).
#include "gpu/Command.h"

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
};

} // namespace lumivant
