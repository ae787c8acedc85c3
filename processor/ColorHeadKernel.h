#pragma once
// The colour head stage: the cyan, magenta and yellow filter light of an enlarger, the input's
// lightness restored, split toning of shadows, midtones and highlights, and the result blended
// over the input normally or at the input's luminance (preserve density). Inside an overscan
// gate the overscan stage's mask keeps the gate untouched.
#include "processor/StateKernel.h"

namespace lumivant {

class ColorHeadKernel : public StateKernel {
public:
    ColorHeadKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                    std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                    const std::string& library_path = {});
    ~ColorHeadKernel() override;

    // The gate mask the overscan stage publishes (1 where the image shows).
    void set_overscan_mask(const std::shared_ptr<TextureHolder>& mask) { mask_ = mask; }
    const std::shared_ptr<TextureHolder>& get_overscan_mask() const { return mask_; }

    void setup(CommandEncoder& encoder) override;

private:
    std::shared_ptr<TextureHolder> mask_;
};

} // namespace lumivant
