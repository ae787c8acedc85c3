/*
 * Blurs a texture by running one line kernel twice, along the rows and then along the columns,
 * with weights and offsets computed beforehand on the CPU. Setting a radius turns it into a sigma
 * (radius / sqrt 2) and builds the tables at once. process() then copies for radius 0, builds
 * temporary tables when the destination cannot show the stored sigma, or uses the stored ones. A
 * sigma above the maximum radius is halved along with the image size. Radius, limit and kernel
 * type all shape the tables, so changing one means running make_options again.
 */
#include "gpu/FastBlur.h"

#include "gpu/BlurRadius.h"
#include "gpu/CommandEncoder.h"
#include "gpu/ConvolutionWeights.h"
#include "gpu/Math.h"
#include "gpu/MemoryHolder.h"
#include "gpu/MemoryPool.h"
#include "gpu/ResampleKernel.h"
#include "gpu/TextureHolder.h"
#include "gpu/WeightTables.h"
#include "gpu/kernels/constants.h"

#include <algorithm>
#include <cmath>

namespace lumivant {

namespace {

void gaussian_taps(std::vector<float>& taps, float sigma) {
    if (sigma == 0.0f) {
        // The identity blur: the formula below would ask for -1 taps here. Pairing turns it into
        // one sample of weight 0.5 at offset 0.
        taps = {0.0f, 1.0f, 0.0f};
        return;
    }
    // An odd count has a centre tap, and the centre plus one side is 2 * ceil(sigma) taps, which
    // pair up with none left over. Sigma 10.6 asks for 43 taps: the centre and 21 beside it, so 11
    // pairs.
    const int n = static_cast<int>(std::ceil(sigma)) * 4 - 1;
    make_gaussian_weights(taps, n, 2.0f * sigma / 3.0f);
}

} // namespace

FastBlur::FastBlur(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                   const std::shared_ptr<TextureHolder>& destination, float radius, int kernel_type,
                   bool wait_until_completed, const std::string& library_path)
    : Kernel(command_queue, "kernel_convolve2_line", source, destination, wait_until_completed, library_path),
      kernel_type_(kernel_type) {
    set_radius(radius);
}

FastBlur::FastBlur(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                   const std::shared_ptr<TextureHolder>& destination, float radius, bool wait_until_completed,
                   const std::string& library_path)
    : FastBlur(command_queue, source, destination, radius, 0, wait_until_completed, library_path) {}

void FastBlur::set_radius(float radius) {
    // Checked before any member changes, so a rejected radius leaves the previous radius and
    // tables in force.
    require_blur_radius(radius);
    radius_.fill(radius);
    options_ = make_options(radius / std::sqrt(2.0f), weights_, offsets_);
}

void FastBlur::set_maximum_radius(std::int32_t sigma) {
    // At least 1, because with a negative limit the halving loop in make_options would never end.
    maximum_radius_ = std::max<std::int32_t>(1, sigma);
    set_radius(radius_[0]); // its options follow the new limit
}

FastBlur::Options FastBlur::make_options(float sigma, std::vector<float>& weights, std::vector<float>& offsets) const {
    Options options;
    float scale = 1.0f;
    // Each halving of sigma doubles the reduction of the image. With the limit at 17, radius 60
    // gives sigma 42.4, then 21.2, then 10.6, at scale 4.
    while (sigma > static_cast<float>(maximum_radius_)) {
        sigma /= 2.0f;
        scale *= 2.0f;
    }
    options.scale = scale;

    std::vector<float> taps;
    if (kernel_type_ == 1 && sigma != 0.0f) {
        const int m = static_cast<int>(std::ceil(sigma)) * 4 - 1;
        // m is 4 * ceil(sigma) - 1, so this holds from m = 11, that is for sigma above 2. At sigma
        // 2, m is 7 and a Gaussian of three times the sigma is used instead.
        if (m > 8)
            make_deresolution_weights(taps, static_cast<float>(m));
        else
            gaussian_taps(taps, 3.0f * sigma);
    } else {
        gaussian_taps(taps, sigma);
    }

    // Pairs of taps read with one bilinear sample each; the centre tap is halved because it is
    // read on both sides.
    const std::size_t c = taps.size() / 2;
    std::vector<float> half;
    half.push_back(taps[c] * 0.5f);
    for (std::size_t k = c; k-- > 0;)
        half.push_back(taps[k]);
    const std::size_t samples = half.size() / 2;
    weights.assign(samples, 0.0f);
    offsets.assign(samples, 0.0f);
    for (std::size_t j = 0; j < samples; ++j) {
        weights[j] = half[2 * j] + half[2 * j + 1];
        // The offset is the distance from the centre in pixels, placed between the two taps so
        // that bilinear filtering mixes them in their own proportion. Taps of 0.2 and 0.1 at
        // distances 2 and 3 become one sample of weight 0.3 at 2.33.
        offsets[j] = static_cast<float>(2 * j) + half[2 * j + 1] / weights[j];
    }
    options.samples = static_cast<std::int32_t>(samples);
    options.weights = weight_table(get_command_queue(), weights);
    options.offsets = weight_table(get_command_queue(), offsets);
    return options;
}

void FastBlur::process() { fast_process(get_source(), get_destination(), options_); }

CommandEncoder::Size FastBlur::line_launch_size(const TextureHolder& destination) {
    constexpr std::uint64_t strip = LUMIVANT_CONVOLVE2_STRIP;
    // Rounded up so that the end of a row is covered: with strips of 4 pixels, a row of 10 would
    // take 3 items.
    return CommandEncoder::Size{(destination.get_width() + strip - 1) / strip, destination.get_height(), 1};
}

void FastBlur::line_pass(const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to,
                         float dx, float dy, const Options& options) {
    execute([&](CommandEncoder& encoder) {
        encoder.bind(from, to, options.weights, options.offsets, options.samples, math::float2{dx, dy});
        return line_launch_size(*to);
    });
}

void FastBlur::fast_process(const std::shared_ptr<TextureHolder>& source,
                            const std::shared_ptr<TextureHolder>& destination, const Options& options) {
    if (!source || !destination)
        return;
    const void* queue = get_command_queue();
    if (radius_[0] == 0.0f && radius_[1] == 0.0f && radius_[2] == 0.0f && radius_[3] == 0.0f) {
        if (source != destination)
            PassKernel(queue, source, destination, get_wait_completed(), get_library_path()).process();
        return;
    }
    // A radius beyond what the destination can show is blurred with the largest one it can.
    const float sigma_limit =
        max_blur_extent(destination->get_width(), destination->get_height(), static_cast<float>(maximum_radius_));
    if (radius_[0] / std::sqrt(2.0f) > sigma_limit) {
        // Local tables keep weights_, offsets_ and options_ matching the radius that was set, so a
        // later, larger destination still gets the full blur.
        std::vector<float> weights, offsets;
        const Options limited = make_options(sigma_limit, weights, offsets);
        fast_process_with(source, destination, limited);
        return;
    }
    fast_process_with(source, destination, options);
}

void FastBlur::fast_process_with(const std::shared_ptr<TextureHolder>& source,
                                 const std::shared_ptr<TextureHolder>& destination, const Options& options) {
    const void* queue = get_command_queue();
    TextureDesc desc = destination->get_desc();
    // The fraction is dropped: a width of 1001 at scale 4 becomes 250.
    desc.width = static_cast<std::uint64_t>(static_cast<float>(desc.width) / options.scale);
    desc.height = static_cast<std::uint64_t>(static_cast<float>(desc.height) / options.scale);
    desc.pixel_format = TextureDesc::rgba16float;
    desc.mem_flags = 8;
    const auto temporary = MemoryPool::instance().texture(queue, desc);

    std::shared_ptr<TextureHolder> input = source;
    std::shared_ptr<TextureHolder> output = destination;
    std::shared_ptr<TextureHolder> reduced;
    // The line kernel bounds its samples by the output's size, so the working input must have
    // that size: a source of another size is resampled first, as a reduced copy is.
    const bool sizes_differ = source->get_width() != destination->get_width() ||
                              source->get_height() != destination->get_height();
    if (options.scale > 1.0f || sizes_differ) {
        reduced = MemoryPool::instance().texture(queue, desc);
        // The scale is a power of two, so scales 1 and 2 take the pass kernel and 4 upwards the
        // resampling one.
        if (options.scale > 2.0f)
            ResampleKernel(queue, source, reduced, LMVT_Bilinear, get_wait_completed(), get_library_path()).process();
        else
            PassKernel(queue, source, reduced, get_wait_completed(), get_library_path()).process();
        input = reduced;
        output = reduced;
    }
    // The temporary texture separates the two passes, so neither reads the texture it writes, even
    // when source and destination are the same or the reduced copy is both input and output.
    line_pass(input, temporary, 1.0f, 0.0f, options);
    line_pass(temporary, output, 0.0f, 1.0f, options);
    if (reduced && options.scale > 1.0f)
        ResampleKernel(queue, reduced, destination, LMVT_Bilinear, get_wait_completed(), get_library_path()).process();
    else if (reduced)
        PassKernel(queue, reduced, destination, get_wait_completed(), get_library_path()).process();
}

} // namespace lumivant
