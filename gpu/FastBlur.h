#pragma once
// Two-pass RGBA blur ("kernel_convolve2_line") that reads each pair of neighbouring taps with
// one bilinear sample; radii whose sigma exceeds 17 blur a reduced copy of the image.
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
    std::int32_t maximum_radius_ = 17;
    std::vector<float> weights_;
    std::vector<float> offsets_;
};

} // namespace lumivant
