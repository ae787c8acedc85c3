#pragma once
// The clipping overlay of the post chain ("kernel_clipping_colors"): pixels whose luminance is at
// or below the low threshold turn blue, those at or above the high threshold red.
#include "gpu/Kernel.h"

namespace lumivant {

class ClippingColorsKernel : public Kernel {
public:
    struct Options {
        float low = 0.0f;
        float high = 1.0f;
        bool operator==(const Options&) const = default;
    };

    ClippingColorsKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
                         std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                         const std::string& library_path = {});
    ClippingColorsKernel(const void* command_queue, const Options& options, std::shared_ptr<TextureHolder> source,
                         std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                         const std::string& library_path = {});

    void set_options(const Options& options) { options_ = options; }
    const Options& get_options() const { return options_; }

    void setup(CommandEncoder& encoder) override;

private:
    Options options_;
};

} // namespace lumivant
