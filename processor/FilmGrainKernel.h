#pragma once
// Analogue film grain ("Analogue" grain mode): the image softened by the optical resolution of the
// film type, a grain texture of gradient noise generated at the size of the visible part of the
// full image (capped by the device's largest image) and resampled onto the image in shadows,
// midtones and highlights. The grain texture lives for one process(); every render draws new grain.
// The OpenCL kernels are in framework/shaders/shared/FilmGrain.h.
#include "gpu/Kernel.h"
#include "gpu/OverscanMask.h"
#include "gpu/ViewPortHolder.h"
#include "processor/GrainBands.h"
#include "state/State.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lumivant {

// The noise parameters of the grain section, as both grain stages pass them to their kernels.
struct GrainGeneratorParameters {
    std::uint32_t is_clustered = 1;
    float cluster_size = 0.0f;
    float scale = 1.0f;
    std::uint32_t colored = 1;
    float color = 0.5f;
    float rotation = 0.0f;
    bool operator==(const GrainGeneratorParameters&) const = default;
};

// is_clustered and colored 1; the raw value of scale clamped to 0.5..1.4; norm(color) when
// is_colored, else 1. A cluster size that is not a positive number is the section's default.
GrainGeneratorParameters grain_generator_parameters(const states::Grain& grain);

// The softening of both grain stages: a FastBlur for the "Positive" film type, otherwise the
// optical-resolution blur on red, green and blue without a channel transform.
void grain_blur(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                const std::shared_ptr<TextureHolder>& destination, float radius, std::int32_t resolution_type,
                bool wait_until_completed, const std::string& library_path);

// The side of the film grain's noise tile (a power of two).
inline constexpr std::uint64_t film_grain_tile_size = 512;

// The noise tile of a set of generator parameters on a queue ("kernel_film_grain_tile"): made
// once, then kept (NoiseTileCache.h).
std::shared_ptr<TextureHolder> film_grain_tile(const void* command_queue, const GrainGeneratorParameters& parameters);

// The grain texture: the noise tile of the parameters shown in 64 x 64 blocks, each at a random
// offset and orientation of its own drawn afresh per launch, mixed by the image's luma and the
// colour amount ("kernel_film_grain_generator").
class FilmGrainGenerator : public Kernel {
public:
    FilmGrainGenerator(const void* command_queue, const GrainGeneratorParameters& parameters,
                       std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
                       bool wait_until_completed = false, const std::string& library_path = {});

    using Kernel::process;
    void process() override;
    // Binds the tile, the colour parameters and a fresh timer (random_timer()) or the fixed one.
    void setup(CommandEncoder& encoder) override;
    // One item per run of texels of a row (FilmGrainRun.h).
    using Kernel::get_compute_size;
    CommandEncoder::ComputeSize get_compute_size(const CommandEncoder::Size& size) const override;
    // A fixed time value in place of a fresh draw per launch: the blocks keep their placements
    // from launch to launch (tests compare launches over different images).
    void set_timer(float timer) { timer_ = timer; }
    // Which grain texels the destination holds: along an axis with a resampled size, only the
    // grain columns (rows) a resampler to that many pixels reads, three per pixel, of a grain of
    // the given size at that magnification (the resampler's GrainResampling). 0: the whole axis.
    // first_row: the grain row (or resampled row) the texture's first row holds, for a band of them.
    struct Resampled {
        std::int32_t grain_width = 0, grain_height = 0;
        std::int32_t width = 0, height = 0;
        float magnification = 1.0f;
        std::int32_t first_row = 0;
    };
    void set_resampled(const Resampled& resampled) { resampled_ = resampled; }

private:
    GrainGeneratorParameters parameters_;
    std::shared_ptr<TextureHolder> tile_;
    std::optional<float> timer_;
    Resampled resampled_;
};

// The magnification of the grain (map of the grain section's scale; 1 when that is not usable).
float grain_magnification(const states::Grain& grain);

// The texels along one axis of a grain texture that a resampler to `resampled` pixels needs when
// it keeps only those it reads (three per pixel); 0 when the whole grain is no larger.
std::uint64_t grain_resampled_texels(std::uint64_t grain, std::uint64_t resampled);

// Along which axes the grain texture holds only the texels the resampler reads.
struct GrainResampling {
    bool columns = false;
    bool rows = false;
};

// The grain texture made for a destination of width x height pixels: its size, what the generator
// is told of the grain texels it holds and which axes the resampler reads as such.
struct GrainTextureLayout {
    std::uint64_t width = 1, height = 1;
    FilmGrainGenerator::Resampled resampled;
    GrainResampling resampling;
};
// For a grain of grain_width x grain_height texels (FilmGrainKernel::grain_texture_desc) at the
// given magnification: only the grain rows the resampler reads where those are fewer, and only
// its columns where that pays (they are made texel by texel).
GrainTextureLayout grain_texture_layout(std::uint64_t grain_width, std::uint64_t grain_height, std::uint64_t width,
                                        std::uint64_t height, float magnification);

namespace impl {
// The grain texture laid over the image ("kernel_film_grain_resampler"), in place on its destination.
class FilmGrainKernelImpl : public lumivant::Kernel {
public:
    FilmGrainKernelImpl(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                        std::shared_ptr<TextureHolder> destination, std::shared_ptr<TextureHolder> grain,
                        std::shared_ptr<TextureHolder> overscan_mask, bool wait_until_completed = false,
                        const std::string& library_path = {});

    // The grain texture holds only the texels this pass reads (FilmGrainGenerator::set_resampled).
    void set_resampling(GrainResampling resampling) { resampling_ = resampling; }
    // Lays only the band's rows, from a grain texture holding the band's grain rows of a grain
    // grain_height rows tall (grain_band_plan).
    void set_band(const GrainBand& band, std::uint64_t grain_height) {
        band_ = band;
        grain_height_ = grain_height;
    }
    void setup(CommandEncoder& encoder) override;
    // One item per run of pixels of a row (FilmGrainRun.h).
    using Kernel::get_compute_size;
    CommandEncoder::ComputeSize get_compute_size(const CommandEncoder::Size& size) const override;

private:
    State state_;
    std::shared_ptr<TextureHolder> grain_;
    std::shared_ptr<TextureHolder> overscan_mask_;
    GrainResampling resampling_;
    std::optional<GrainBand> band_;
    std::uint64_t grain_height_ = 0;
};
} // namespace impl

// What both grain stages hold: a copy of the State, the size of the full image (the State's
// canvas_size at construction, at least one pixel per side) and the generator parameters.
class GrainKernel : public Kernel {
public:
    GrainKernel(const void* command_queue, const std::string& kernel_name, const State& state,
                std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
                bool wait_until_completed, const std::string& library_path);

    // Takes the State and the generator parameters; the canvas size stays the one of construction.
    void update(const State& state);

    const GrainGeneratorParameters& generator_parameters() const { return parameters_; }
    const ViewPortHolder::Pair& canvas_size() const { return canvas_; }

protected:
    State state_;
    ViewPortHolder::Pair canvas_;
    GrainGeneratorParameters parameters_;
};

class FilmGrainKernel : public GrainKernel, public OverscanMask {
public:
    FilmGrainKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                    std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                    const std::string& library_path = {});

    // The gate mask the grain is scaled by (none: unmasked).
    void set_overscan_mask(const std::shared_ptr<TextureHolder>& mask) { set_mask(mask); }
    // A grain texture of more texels than this is made and laid in bands of rows (GrainBands.h).
    static constexpr std::uint64_t band_texels = std::uint64_t{1} << 20;
    // A preview's texture of resampled rows (three grain rows an image row, some five grain columns
    // a column at a fitted 24 MP image) is laid whole up to this many texels, and in bands of about
    // as many beyond: whole, a canvas's grain took 180 MB. Its bands are few and large, as a drag's
    // runs are many and short and every band is two more launches.
    static constexpr std::uint64_t preview_band_texels = std::uint64_t{4} << 20;
    // Bands of this many image rows instead, and one fixed time value for the generator in place of
    // a fresh draw per process() (tests compare runs in bands with one run whole).
    void set_band_rows(std::uint64_t rows) { band_rows_ = rows; }
    void set_timer(float timer) { timer_ = timer; }

    using Kernel::process;
    void process() override;
    // Launches nothing itself: process() runs the blur, the generator and the resampler.
    void setup(CommandEncoder&) override {}

    // What process() works with for a destination of width x height: full-image pixels per
    // destination pixel (from the view-port holder and the canvas), the blur radius, and the size
    // of the grain texture on this device.
    float viewport_scale(std::uint64_t width, std::uint64_t height) const;
    float blur_radius(std::uint64_t width, std::uint64_t height) const;
    TextureDesc grain_texture_desc(const TextureDesc& destination) const;

private:
    std::optional<std::uint64_t> band_rows_;
    std::optional<float> timer_;
};

} // namespace lumivant
