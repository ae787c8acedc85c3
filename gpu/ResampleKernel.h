#pragma once
// Copies a source texture into a destination of any size with one of four filters: bilinear
// (with the program's -0.1 texel shift), B-spline bicubic, smooth bicubic or a 3 x 3 box average.
#include "gpu/Kernel.h"
#include "gpu/TransformTypes.h"

#include <array>
#include <string>

namespace lumivant {

class ResampleKernel : public Kernel {
public:
    // mode: an LMVT_InterpolationMode, 0 to 3.
    ResampleKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                   const std::shared_ptr<TextureHolder>& destination, int mode, bool wait_until_completed = false,
                   const std::string& library_path = {});

    // The kernel names in mode order.
    static const std::array<std::string, 4>& kernel_names();

    using Kernel::process;
    // A neighbourhood filter cannot read and write one texture: when source and destination are
    // the same object the source is first copied aside.
    void process() override;
};

} // namespace lumivant
