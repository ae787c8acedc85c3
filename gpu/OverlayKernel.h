#pragma once
// Composites an overlay image over the picture: the overlay is scaled to fit the destination,
// centred, optionally mirrored, and blended with an opacity ("kernel_overlay_image").
#include "gpu/Kernel.h"
#include "gpu/PassKernel.h"
#include "gpu/Math.h"
#include "gpu/TransformTypes.h"

#include <memory>
#include <string>

namespace lumivant {

// Opacity and mirroring of an overlay, passed together.
struct OverlayBlending {
    float opacity = 1.0f;
    bool horizontal_flip = false;
    bool vertical_flip = false;
};

class OverlayKernel : public Kernel {
public:
    OverlayKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                  const std::shared_ptr<TextureHolder>& destination, const std::shared_ptr<TextureHolder>& overlay,
                  const OverlayBlending& blending, int interpolation_mode = LMVT_Bilinear,
                  bool wait_until_completed = false, const std::string& library_path = {});

    // Stores the overlay and refits it to the destination.
    void set_overlay(const std::shared_ptr<TextureHolder>& overlay);
    void set_destination(const std::shared_ptr<TextureHolder>& destination) override;

    const std::shared_ptr<TextureHolder>& get_overlay() const { return overlay_; }
    const std::shared_ptr<TextureHolder>& get_scaled_overlay() const { return scaled_overlay_; }
    // The overlay's top-left corner in destination texels.
    const math::float2& get_offset() const { return offset_; }

    using Kernel::process;
    // Without a fitted overlay there is nothing to composite: the source is copied.
    void process() override;
    void setup(CommandEncoder& encoder) override;

private:
    void refit();

    std::shared_ptr<TextureHolder> overlay_;
    std::shared_ptr<TextureHolder> scaled_overlay_;
    std::uint64_t fitted_width_ = 0; // the destination size scaled_overlay_ was fitted to
    std::uint64_t fitted_height_ = 0;
    int interpolation_mode_;
    OverlayBlending blending_;
    math::float2 offset_{0.0f, 0.0f};
};

} // namespace lumivant
