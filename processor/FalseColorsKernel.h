#pragma once
// The false-colour exposure map of the post chain: every pixel replaced by one of 16 colours by its
// luminance ("kernel_falseColor"). While the scale is shown, the legend's grey gradient is drawn over
// the image first (so it is mapped into the colour legend) and the numbered scale over the result;
// the legend images are the size class's of the destination's width.
#include "gpu/Function.h"
#include "gpu/OverlayKernel.h"

#include <array>
#include <memory>

namespace lumivant {

class MemoryHolder;

class FalseColorsKernel : public OverlayKernel {
public:
    struct Options {
        bool scale_enabled = true;
    };

    // The palette, level 0 (the darkest) first.
    static constexpr int kLevels = 16;
    using Palette = std::array<std::array<float, 3>, kLevels>;
    static const Palette& palette();

    FalseColorsKernel(const void* command_queue, const Options& options, std::shared_ptr<TextureHolder> source,
                      std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                      const std::string& library_path = {});
    FalseColorsKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
                      std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                      const std::string& library_path = {});
    ~FalseColorsKernel() override;

    void set_scale_enabled(bool enabled) { scale_enabled_ = enabled; }
    bool get_scale_enabled() const { return scale_enabled_; }

    // Also picks the legend images for the destination's width.
    void set_destination(const std::shared_ptr<TextureHolder>& destination) override;
    // The legend's scale drawn over the map.
    const OverlayKernel& scale_overlay() const { return scale_; }

    using Kernel::process;
    void process() override;

private:
    std::shared_ptr<MemoryHolder> color_map_;
    Function false_color_;
    OverlayKernel scale_;
    bool scale_enabled_;
};

} // namespace lumivant
