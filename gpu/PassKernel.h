#pragma once
// Copies one texture into another ("kernel_lumivant_pass"); when the sizes differ it resamples
// bilinearly (with the program's fixed -0.1 texel shift).
#include "gpu/Kernel.h"

namespace lumivant {

class PassKernel : public Kernel {
public:
    PassKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
               std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
               const std::string& library_path = {});
};

} // namespace lumivant
