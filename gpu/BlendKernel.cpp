#include "gpu/BlendKernel.h"

#include "gpu/CommandEncoder.h"
#include "gpu/TextureHolder.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace lumivant {

BlendKernel::BlendKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                         const std::shared_ptr<TextureHolder>& destination,
                         const std::shared_ptr<TextureHolder>& overlay, const std::shared_ptr<TextureHolder>& mask,
                         float opacity, int mode, int int_mode, bool wait_until_completed,
                         const std::string& library_path)
    : Kernel(command_queue, "kernel_blend", source, destination, wait_until_completed, library_path),
      overlay_(overlay), mask_(mask), opacity_(opacity), mode_(mode), int_mode_(int_mode), has_mask_(mask != nullptr) {
    if (!mask_) {
        TextureDesc desc;
        desc.width = 1;
        desc.height = 1;
        static constexpr std::array<float, 4> white = {1.0f, 1.0f, 1.0f, 1.0f};
        mask_ = TextureHolder::Make(get_command_queue(), desc, white.data());
    }
}

void BlendKernel::setup(CommandEncoder& encoder) {
    if (!overlay_)
        throw std::runtime_error("Unable to run kernel: " + get_name() + " without an overlay texture");
    // Without a mask of its own the kernel does not read the stand-in: a bicubic read of a white
    // texel per pixel was most of the halation's two blends.
    encoder.bind(overlay_, static_cast<std::uint32_t>(has_mask_ ? 1 : 0), opacity_, static_cast<std::int32_t>(mode_),
                 static_cast<std::int32_t>(int_mode_), mask_);
}

} // namespace lumivant
