#include "processor/FilmGrainKernel.h"

#include "framework/shaders/shared/FilmGrainRun.h"

#include "gpu/CommandEncoder.h"
#include "gpu/FastBlur.h"
#include "gpu/Hash.h"
#include "gpu/MemoryPool.h"
#include "gpu/PassKernel.h"
#include "gpu/TextureStorage.h"
#include "gpu/UnaryKernel.h"
#include "processor/NoiseTileCache.h"
#include "processor/RandomTimer.h"
#include "processor/RangedValueFunctions.h"
#include "processor/WorkingSize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace lumivant {

GrainGeneratorParameters grain_generator_parameters(const states::Grain& grain) {
    GrainGeneratorParameters p;
    p.is_clustered = 1;
    // The noise lattice divides by the cluster size.
    p.cluster_size = std::isfinite(grain.cluster_size) && grain.cluster_size > 0.0f ? grain.cluster_size
                                                                                    : states::Grain{}.cluster_size;
    p.scale = std::fmax(0.5f, std::fmin(grain.scale.value, 1.4f));
    p.colored = 1;
    p.color = grain.is_colored ? normalize_in_range(grain.color) : 1.0f;
    p.rotation = std::isfinite(grain.rotation) ? grain.rotation : states::Grain{}.rotation;
    return p;
}

std::shared_ptr<TextureHolder> film_grain_tile(const void* command_queue, const GrainGeneratorParameters& p) {
    const std::array<float, 4> key = {static_cast<float>(p.is_clustered), p.cluster_size, p.scale, p.rotation};
    return noise_tile(command_queue, "kernel_film_grain_tile", film_grain_tile_size,
                      fnv1a_hash(key.data(), sizeof(key)), [&](CommandEncoder& encoder) {
                          encoder.bind(p.is_clustered, p.cluster_size, p.scale, p.rotation, random_timer());
                      });
}

void grain_blur(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                const std::shared_ptr<TextureHolder>& destination, float radius, std::int32_t resolution_type,
                bool wait, const std::string& library_path) {
    if (resolution_type != 0) {
        FastBlur(command_queue, source, destination, radius, wait, library_path).process();
        return;
    }
    // No channel transform: the blur acts on the values as they are.
    OpticalResolution(command_queue, source, destination, DeresolutionOptions{radius, radius, radius, 0.0f},
                      ChannelTransform{}, LMVT_ADDRESS_CLAMP, wait, library_path)
        .process();
}

FilmGrainGenerator::FilmGrainGenerator(const void* command_queue, const GrainGeneratorParameters& parameters,
                                       std::shared_ptr<TextureHolder> source,
                                       std::shared_ptr<TextureHolder> destination, bool wait,
                                       const std::string& library_path)
    : Kernel(command_queue, "kernel_film_grain_generator", std::move(source), std::move(destination), wait,
             library_path),
      parameters_(parameters) {}

void FilmGrainGenerator::process() {
    tile_ = film_grain_tile(get_command_queue(), parameters_);
    Kernel::process();
    tile_.reset();
}

void FilmGrainGenerator::setup(CommandEncoder& encoder) {
    encoder.bind(tile_, parameters_.colored, parameters_.color, timer_ ? *timer_ : random_timer(),
                 resampled_.grain_width, resampled_.grain_height, resampled_.width, resampled_.height,
                 resampled_.magnification, resampled_.first_row);
}

float grain_magnification(const states::Grain& grain) {
    const float magnification = grain.scale.map_value();
    return std::isfinite(magnification) && magnification > 0.0f ? magnification : 1.0f;
}

std::uint64_t grain_resampled_texels(std::uint64_t grain, std::uint64_t resampled) {
    const std::uint64_t texels = 3 * resampled;
    return resampled > 0 && texels < grain ? texels : 0;
}

GrainTextureLayout grain_texture_layout(std::uint64_t grain_width, std::uint64_t grain_height, std::uint64_t width,
                                        std::uint64_t height, float magnification) {
    // A preview much smaller than the grain reads three grain texels per pixel along each axis:
    // only those rows are made, and those columns where that pays. Columns apart are made texel
    // by texel, at one and a half to two times the cost of a texel of a run (measured on a drag's
    // reduced run of a 24 MP frame, the source's luma read bilinearly either way): three such
    // columns a pixel pay where the grain is some five times wider than the preview; from five
    // and a half on.
    const std::uint64_t columns = 2 * grain_width >= 11 * width ? grain_resampled_texels(grain_width, width) : 0;
    const std::uint64_t rows = grain_resampled_texels(grain_height, height);
    GrainTextureLayout layout;
    layout.width = columns > 0 ? columns : grain_width;
    layout.height = rows > 0 ? rows : grain_height;
    layout.resampled = {static_cast<std::int32_t>(grain_width), static_cast<std::int32_t>(grain_height),
                        columns > 0 ? static_cast<std::int32_t>(width) : 0,
                        rows > 0 ? static_cast<std::int32_t>(height) : 0, magnification};
    layout.resampling = {columns > 0, rows > 0};
    return layout;
}

namespace {
// One item per run of a row, at most 256 items per group: PoCL's CPU device keeps each item's
// private run (a few hundred bytes) for the whole group on the thread's stack, which groups of
// 4096 items overran.
CommandEncoder::ComputeSize run_compute_size(std::size_t block_max, const CommandEncoder::Size& size,
                                             std::uint64_t run) {
    return CommandEncoder::compute_size(std::min<std::size_t>(block_max, 256), (size.width + run - 1) / run,
                                        size.height, size.depth);
}
} // namespace

CommandEncoder::ComputeSize FilmGrainGenerator::get_compute_size(const CommandEncoder::Size& size) const {
    return run_compute_size(get_block_max_size(), size, LMVT_FILM_GRAIN_RUN);
}

namespace impl {

FilmGrainKernelImpl::FilmGrainKernelImpl(const void* command_queue, const State& state,
                                         std::shared_ptr<TextureHolder> source,
                                         std::shared_ptr<TextureHolder> destination,
                                         std::shared_ptr<TextureHolder> grain,
                                         std::shared_ptr<TextureHolder> overscan_mask, bool wait,
                                         const std::string& library_path)
    : lumivant::Kernel(command_queue, "kernel_film_grain_resampler", std::move(source), std::move(destination), wait,
                       library_path),
      state_(state), grain_(std::move(grain)), overscan_mask_(std::move(overscan_mask)) {}

void FilmGrainKernelImpl::setup(CommandEncoder& encoder) {
    const states::Grain& g = state_.grain_options;
    // The magnification divides the grain texture's size.
    encoder.bind(grain_, grain_magnification(g), grain_response_curve(g.amount), grain_response_curve(g.shadows),
                 grain_response_curve(g.midtones), grain_response_curve(g.highlights),
                 overscan_mask_or_none(get_command_queue(), overscan_mask_), std::int32_t{resampling_.columns ? 1 : 0},
                 std::int32_t{resampling_.rows ? 1 : 0}, static_cast<std::int32_t>(band_ ? grain_height_ : 0),
                 static_cast<std::int32_t>(band_ ? band_->grain_first_row : 0),
                 static_cast<std::int32_t>(band_ ? band_->first_row : 0),
                 static_cast<std::int32_t>(band_ ? band_->rows : 0));
}

CommandEncoder::ComputeSize FilmGrainKernelImpl::get_compute_size(const CommandEncoder::Size& size) const {
    CommandEncoder::Size rows = size;
    if (band_) rows.height = band_->rows;
    return run_compute_size(get_block_max_size(), rows, LMVT_FILM_GRAIN_RESAMPLE_RUN);
}

} // namespace impl

GrainKernel::GrainKernel(const void* command_queue, const std::string& kernel_name, const State& state,
                         std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination, bool wait,
                         const std::string& library_path)
    : Kernel(command_queue, kernel_name, std::move(source), std::move(destination), wait, library_path),
      state_(state), canvas_{at_least_one_pixel(state.grain_options.canvas_size.width),
                             at_least_one_pixel(state.grain_options.canvas_size.height)} {
    update(state);
}

void GrainKernel::update(const State& state) {
    state_ = state;
    parameters_ = grain_generator_parameters(state.grain_options);
}

FilmGrainKernel::FilmGrainKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                 std::shared_ptr<TextureHolder> destination, bool wait, const std::string& library_path)
    : GrainKernel(command_queue, "kernel_lumivant_pass", state, std::move(source), std::move(destination), wait,
                  library_path) {}

float FilmGrainKernel::viewport_scale(std::uint64_t width, std::uint64_t height) const {
    ViewPortHolder::Pair region{1.0f, 1.0f};
    if (const auto& viewport = get_viewport()) region = viewport->get_size();
    return std::fmax(region.x * canvas_.x / static_cast<float>(width),
                     region.y * canvas_.y / static_cast<float>(height));
}

float FilmGrainKernel::blur_radius(std::uint64_t width, std::uint64_t height) const {
    const states::Grain& g = state_.grain_options;
    const float grain_size =
        normalize_in_range(g.scale) * g.resolution_factor.map_value() / viewport_scale(width, height);
    const float a = normalize_in_range(g.amount);
    const float film_type = g.resolution_type == 1 ? 1.2f : 1.6f;
    return usable_radius(std::fmax(0.0f, grain_size) * film_type * (0.3f * a * a + 0.7f * a + 0.05f));
}

TextureDesc FilmGrainKernel::grain_texture_desc(const TextureDesc& destination) const {
    const double s = viewport_scale(destination.width, destination.height);
    const auto largest = get_max_texture_size(TextureDesc::i2D);
    // At least one texel, at most the device's largest image (NaN: one texel).
    const auto side = [](double length, std::uint64_t limit) -> std::uint64_t {
        if (!(length >= 1.0)) return 1;
        return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::min(length, static_cast<double>(limit))));
    };
    TextureDesc desc = destination;
    desc.width = side(static_cast<double>(destination.width) * s, largest.width);
    desc.height = side(static_cast<double>(destination.height) * s, largest.height);
    desc.pixel_format = compact_float_format(get_command_queue());
    desc.mem_flags = 8;
    return desc;
}

void FilmGrainKernel::process() {
    const auto source = get_source();
    const auto destination = get_destination();
    if (!source || !destination) return;
    const void* queue = get_command_queue();
    const float radius = blur_radius(destination->get_width(), destination->get_height());
    if (radius > 0.0f)
        grain_blur(queue, source, destination, radius, state_.grain_options.resolution_type, get_wait_completed(),
                   get_library_path());
    else if (source != destination)
        PassKernel(queue, source, destination, get_wait_completed(), get_library_path()).process();

    TextureDesc desc = grain_texture_desc(destination->get_desc());
    const GrainTextureLayout layout = grain_texture_layout(desc.width, desc.height, destination->get_width(),
                                                           destination->get_height(),
                                                           grain_magnification(state_.grain_options));
    desc.width = layout.width;
    desc.height = layout.height;
    // A preview's bands hold preview_band_texels, at three grain rows an image row (grain_resampled_texels).
    constexpr std::uint64_t grain_rows_per_row = 3;
    const std::uint64_t band_rows =
        band_rows_               ? *band_rows_
        : layout.resampling.rows ? std::max<std::uint64_t>(16, preview_band_texels / (desc.width * grain_rows_per_row))
                                 : std::max<std::uint64_t>(16, band_texels / desc.width);
    const GrainBandPlan plan =
        grain_band_plan(destination->get_height(), static_cast<std::uint64_t>(layout.resampled.grain_height),
                        source->get_height(), grain_magnification(state_.grain_options), band_rows,
                        source == destination, layout.resampling.rows);
    // One draw for every band: the blocks of the grain lie as they would in one launch.
    const float timer = timer_ ? *timer_ : random_timer();
    std::vector<std::shared_ptr<TextureHolder>> grains(plan.bands.size());
    // A preview's bands take textures of one size, so that each band's comes back to the pool
    // for the next (a last, shorter band of its own size would be held beside them); its
    // generator makes the rows past the band, which the resampler never reads.
    std::uint64_t preview_band_grain_rows = 0;
    if (layout.resampling.rows)
        for (const GrainBand& band : plan.bands) preview_band_grain_rows = std::max(preview_band_grain_rows, band.grain_rows);
    for (const GrainBandStep& step : plan.steps) {
        const GrainBand& band = plan.bands[step.band];
        if (step.kind == GrainBandStep::Kind::make) {
            TextureDesc band_desc = desc;
            band_desc.height = std::max(band.grain_rows, preview_band_grain_rows);
            grains[step.band] = MemoryPool::instance().texture(queue, band_desc);
            FilmGrainGenerator generator(queue, parameters_, source, grains[step.band], get_wait_completed(),
                                         get_library_path());
            FilmGrainGenerator::Resampled resampled = layout.resampled;
            resampled.first_row = static_cast<std::int32_t>(band.grain_first_row);
            generator.set_resampled(resampled);
            generator.set_timer(timer);
            generator.process();
            continue;
        }
        // In place: each pixel reads only itself of the destination before writing it.
        impl::FilmGrainKernelImpl resampler(queue, state_, destination, destination, grains[step.band], get_mask(),
                                            get_wait_completed(), get_library_path());
        resampler.set_resampling(layout.resampling);
        if (plan.bands.size() > 1) resampler.set_band(band, desc.height);
        resampler.process();
        grains[step.band].reset();
    }
}

} // namespace lumivant
