#pragma once
// Two-pass RGBA blur ("kernel_convolve2_line") that reads each pair of neighbouring taps with
// one bilinear sample; radii whose sigma exceeds the maximum radius (17 unless set) blur a reduced
// copy of the image.
#include "gpu/Kernel.h"
#include "gpu/PassKernel.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivant {

class MemoryHolder;

class FastBlur : public Kernel {
public:
    struct Options {
        std::shared_ptr<MemoryHolder> weights;
        std::shared_ptr<MemoryHolder> offsets;
        std::int32_t samples = 0;
        float scale = 1.0f;
    };

    // kernel_type: 0 Gaussian, 1 wide (the resolution-loss spline above sigma 2).
    FastBlur(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
             const std::shared_ptr<TextureHolder>& destination, float radius, int kernel_type,
             bool wait_until_completed = false, const std::string& library_path = {});
    FastBlur(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
             const std::shared_ptr<TextureHolder>& destination, float radius, bool wait_until_completed = false,
             const std::string& library_path = {});

    // Throws InvalidBlurRadius (Error 606) for NaN, infinite or negative radii, before any work.
    // A radius larger than the destination can show is blurred with the largest one it can.
    void set_radius(float radius);

    // The largest sigma blurred at the image's own size: above it the image is halved until the
    // sigma fits, blurred there and enlarged bilinearly (the radius keeps its meaning). Every blur
    // takes kSharpMaximumRadius unless set. A blur whose result is read only as a soft mask or glow
    // takes kSoftMaximumRadius: from sigma 5 the result is smooth over many pixels, so blurred at
    // half size it stays within a few thousandths of the full-size blur, at a fraction of the taps.
    static constexpr std::int32_t kSharpMaximumRadius = 17;
    static constexpr std::int32_t kSoftMaximumRadius = 5;
    void set_maximum_radius(std::int32_t sigma);

    const Options& get_options() const { return options_; }
    // The sample tables as uploaded (weight and offset per pair).
    const std::vector<float>& get_weights() const { return weights_; }
    const std::vector<float>& get_offsets() const { return offsets_; }

    using Kernel::process;
    void process() override;

    // The launch of the line kernel (kernel_convolve2_line) over a destination: one item per
    // strip of pixels of a row.
    static CommandEncoder::Size line_launch_size(const TextureHolder& destination);

private:
    // The sample tables of a sigma (halved while above the maximum radius).
    Options make_options(float sigma, std::vector<float>& weights, std::vector<float>& offsets) const;
    void fast_process(const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination,
                      const Options& options);
    void fast_process_with(const std::shared_ptr<TextureHolder>& source,
                           const std::shared_ptr<TextureHolder>& destination, const Options& options);
    void line_pass(const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to, float dx,
                   float dy, const Options& options);

    std::array<float, 4> radius_{};
    Options options_;
    std::int32_t kernel_type_ = 0;
    std::int32_t maximum_radius_ = kSharpMaximumRadius;
    std::vector<float> weights_;
    std::vector<float> offsets_;
};

} // namespace lumivant
