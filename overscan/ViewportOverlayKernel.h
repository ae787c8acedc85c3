#pragma once
// One texture placed at a pixel offset inside another ("kernel_lumivant_viewport_overlay"): the
// overlay where it lies, opaque red everywhere else; the source is not read. The overscan stage
// puts the visible part of a picture at its place in the whole frame with it, and copies its
// cropped result into the destination.
#include "gpu/Kernel.h"
#include "gpu/Math.h"

namespace lumivant {

class ViewportOverlayKernel : public Kernel {
public:
    ViewportOverlayKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
                          std::shared_ptr<TextureHolder> destination, std::shared_ptr<TextureHolder> overlay,
                          math::float2 offset, bool wait_until_completed = false, const std::string& library_path = {});
    ~ViewportOverlayKernel() override;

    void setup(CommandEncoder& encoder) override;

private:
    std::shared_ptr<TextureHolder> overlay_;
    math::float2 offset_;
};

} // namespace lumivant
