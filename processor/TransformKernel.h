#pragma once
// The picture scaled, rotated and shifted inside its frame ("kernel_transformation"); what falls
// outside the picture is opaque black. The overscan stage places the picture in the film gate's
// window with it. Source and destination may be one texture.
#include "gpu/Kernel.h"

namespace lumivant {

class TransformKernel : public Kernel {
public:
    struct Options {
        float x = 0.0f;     // shift in fractions of the width, applied before scaling and rotation
        float y = 0.0f;     // shift in fractions of the height
        float angle = 0.0f; // rotation in radians
        float scale_x = 1.0f; // the picture's scale on each axis; 0 or less leaves no picture (black)
        float scale_y = 1.0f;
        bool operator==(const Options&) const = default;
    };

    TransformKernel(const void* command_queue, const Options& options, std::shared_ptr<TextureHolder> source,
                    std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                    const std::string& library_path = {});

    void set_options(const Options& options) { options_ = options; }
    const Options& get_options() const { return options_; }

    using Kernel::process;
    // Nothing without a source and a destination; run in place, it reads a pooled copy.
    void process() override;

private:
    Options options_;
};

} // namespace lumivant
