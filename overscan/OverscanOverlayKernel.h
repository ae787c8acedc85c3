#pragma once
// A gate layer laid centred over the framed picture ("kernel_lumivant_overscan_overlay"); where
// the destination is taller than the layer, the layer repeats above and below. The offset is
// worked out at each run, so one object serves textures of several sizes. The source and the
// destination must be two textures: items read other rows of the source.
#include "gpu/Kernel.h"
#include "gpu/Math.h"

namespace lumivant {

class OverscanOverlayKernel : public Kernel {
public:
    struct Options {
        float opacity = 1.0f;
        bool is_h_flipped = false;
        bool is_v_flipped = false;
    };

    OverscanOverlayKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
                          std::shared_ptr<TextureHolder> destination, std::shared_ptr<TextureHolder> overlay,
                          Options options, bool wait_until_completed = false, const std::string& library_path = {});
    ~OverscanOverlayKernel() override;

    void set_overlay(const std::shared_ptr<TextureHolder>& overlay) { overlay_ = overlay; }
    const math::float2& get_offset() const { return offset_; }

    // Centres the overlay on the destination (when both exist) and binds it with the options.
    void setup(CommandEncoder& encoder) override;

private:
    std::shared_ptr<TextureHolder> overlay_;
    Options options_;
    math::float2 offset_{0.0f, 0.0f};
};

} // namespace lumivant
