/*
 * Draws a random set of patch images over a source texture, at most six per pass. The constructor
 * and update() set up a record that the passes share; process() picks a patch count and launches
 * one PatchNxKernel per pass, the first reading the source and later ones the destination already
 * drawn on. Building a pass fills the shared texture list, and running it makes one parameter
 * record per slot. When frozen, image indices and records come from the parameter cache and are
 * fitted to the viewport afterwards.
 */
#include "overscan/PatchKernel.h"

#include "gpu/MemoryHolder.h"
#include "gpu/MemoryPool.h"
#include "gpu/TextureHolder.h"
#include "gpu/Trace.h"
#include "overscan/PatchBundle.h"
#include "overscan/PatchCache.h"
#include "processor/WarpKernel.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace lumivant {

namespace impl {

namespace {

// Render threads draw at the same time: each has its own engines, seeded once per thread from the
// system's random source, so placements differ between runs.
std::mt19937_64& choice_engine() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}
std::mt19937_64& count_engine() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

std::uint64_t uniform(std::mt19937_64& engine, std::uint64_t low, std::uint64_t high) {
    return std::uniform_int_distribution<std::uint64_t>(low, high)(engine);
}

// The width patch sizes are measured against, taken from the first fit of the process.
float reference_width(const states::PatchState& patch) {
    static const float width = static_cast<float>(patch.reference_width);
    return width;
}

std::shared_ptr<TextureHolder> one_texel(const void* queue, TextureDesc desc) {
    desc.width = desc.height = 1;
    return MemoryPool::instance().texture(queue, desc);
}

} // namespace

// An amount of 25 with a factor of 0.5 gives 12.5 and so 12 patches; a product below 1, negative
// or NaN gives 0.
std::uint64_t PatchKernelImpl::patch_count() const {
    const float f = freeze ? 1.0f : patch.amount_factor;
    const float n = std::floor(patch.amount.value * f);
    return n > 0.0f ? static_cast<std::uint64_t>(n) : 0;
}

PatchNxKernel::PatchNxKernel(const void* command_queue, const std::string& kernel_name, std::int32_t first,
                             std::int32_t count, std::shared_ptr<PatchKernelImpl> record,
                             std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
                             bool wait_until_completed, const std::string& library_path)
    : lumivant::Kernel(command_queue, kernel_name, std::move(source), std::move(destination), wait_until_completed,
             library_path),
      record_(std::move(record)), first_(first), count_(count) {
    collect_textures();
}

PatchNxKernel::~PatchNxKernel() = default;

// Fills the shared list up to the patch count, smallest pixel area first. Once the list is full,
// later passes return at once; a list still short is extended. An exception ends the filling but
// keeps the textures already chosen.
void PatchNxKernel::collect_textures() {
    auto& r = *record_;
    const std::uint64_t n_total = r.patch_count();
    if (r.textures.size() >= n_total || !r.bundle)
        return;
    try {
        const float sb = r.patch.size_balance.map_value(false);
        const auto sizes = r.bundle->sizes();
        // Each larger area loses 1 - sb of weight: with sb = 0.5 the weights are 1, 0.5, 0; with
        // sb = 1 all areas weigh the same.
        const auto weight = [&](std::size_t i) { return std::max(0.0f, 1.0f - (1.0f - sb) * static_cast<float>(i)); };
        std::int32_t s = 0;
        for (std::size_t i = 0; i < sizes.size(); ++i)
            s += static_cast<std::int32_t>(std::floor(weight(i) * static_cast<float>(n_total)));
        if (s == 0)
            return;
        for (std::size_t i = 0; i < sizes.size() && r.textures.size() < n_total; ++i) {
            const std::uint64_t area = sizes[i];
            std::uint64_t a = n_total;
            if (r.amount_jitter && !r.freeze)
                a = uniform(choice_engine(), n_total / 2, n_total);
            // Shares the count out by weight: 10 patches over weights 1, 0.5, 0 give s = 15, so
            // the classes get floor(100 / 15) = 6, floor(50 / 15) = 3 and 0. A jittered a of 5
            // lowers this to 3 and 1.
            auto n = static_cast<std::uint64_t>(
                std::floor(weight(i) * static_cast<float>(a * n_total) / static_cast<float>(s)));
            const std::uint64_t c = r.bundle->count(area);
            // An empty group gives n = 0, so the loop is skipped and c - 1 below cannot wrap
            // around.
            n = std::min(n, c);
            for (std::uint64_t k = 0; k < n && r.textures.size() < n_total; ++k) {
                const std::uint64_t u = r.textures.size();
                std::uint64_t v = uniform(choice_engine(), 0, c - 1);
                if (r.freeze)
                    v = get_patch_params_cache()->get_index(v, r.patch, u);
                const auto& image = r.bundle->image(area, v);
                if (!image) {
                    trace_hook("PatchNxKernel error: patch size: %i with index: %i is null", static_cast<int>(area),
                               static_cast<int>(v));
                    continue;
                }
                if (auto texture = get_patch_cache()->get_texture(get_command_queue(), image, v))
                    r.textures.push_back(std::move(texture));
                else
                    trace_hook("PatchNxKernel error: patch texture size: %i with index: %i is null",
                               static_cast<int>(area), static_cast<int>(v));
            }
        }
    } catch (const std::exception& e) {
        trace_hook(" **** PATCH cache error: %s", e.what());
    }
}

// Position and scale are still relative to the whole picture; fit_to_viewport() adapts them later.
// corner and turn are normal distributions given by mean and deviation, so their values have no
// fixed bounds.
patch_params_t PatchNxKernel::make_params() {
    auto& r = *record_;
    auto& engine = choice_engine();
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), opacity(0.7f, 1.0f), factor(0.4f, 1.0f);
    std::normal_distribution<float> corner(-0.2f, 0.2f), turn(0.0f, 1.0f);
    const float x = unit(engine), y = unit(engine);
    const float opacity_factor = opacity(engine);
    const float fx = factor(engine), fy = factor(engine);
    WarpKernel::Corners corners{};
    for (float& d : corners)
        d = corner(engine);
    const float angle = r.patch.random_angle ? turn(engine) : 0.0f;
    const auto flip = uniform(engine, 0, 3);

    patch_params_t p{};
    // Counts down before the test, so a budget of 3 inverts two records: it reads 2, then 1, then
    // 0.
    r.inverse_budget -= 1;
    p.inverse = r.inverse_budget > 0 ? 1u : 0u;
    p.position[0] = x;
    p.position[1] = y;
    const float scale = r.patch.scale.map_value(false);
    p.scale[0] = r.patch.scale_x_enabled ? fx * scale : 1.0f;
    p.scale[1] = r.patch.scale_y_enabled ? fy * scale : 1.0f;
    p.viewport_scale = 0.0f;
    p.angle = angle;
    const auto warp = WarpKernel::coefficients(corners, r.patch.random_warp);
    std::copy(warp.begin(), warp.end(), p.warp);
    p.opacity = opacity_factor * r.patch.opacity.map_value(false);
    p.chromaticity = r.patch.chromaticity.map_value(false);
    p.flip_horizontal = (flip & 1u) ? 1u : 0u;
    p.flip_vertical = (flip & 2u) ? 1u : 0u;
    p.overlay = 0;
    p.mask_mode = 0;
    return p;
}

void PatchNxKernel::fit_to_viewport(patch_params_t& p) const {
    float ox = 0.0f, oy = 0.0f, vw = 1.0f, vh = 1.0f;
    if (const auto& viewport = get_viewport()) {
        ox = viewport->get_origin().x;
        oy = viewport->get_origin().y;
        vw = viewport->get_size().x;
        vh = viewport->get_size().y;
    }
    // With origin 0.25 and size 0.5, a position of 0.5 stays 0.5 and 0.1 becomes -0.3, outside the
    // rendered part. The viewport size must not be zero, here and in the divisions below.
    p.position[0] = (p.position[0] - ox) / vw;
    p.position[1] = (p.position[1] - oy) / vh;
    const float reference = reference_width(record_->patch);
    const float w = static_cast<float>(get_source()->get_width());
    const float h = static_cast<float>(get_source()->get_height());
    p.viewport_scale = std::max(w / reference, h / reference) / std::min(vw, vh);
    // w / vw is the width the whole picture would have at this resolution. A 1000 x 500 source
    // showing half of each side, against a reference of 2000, gives max(1, 0.5) = 1, so patches
    // keep their size relative to the picture when the view zooms.
    const float k = std::max(w / vw / reference, h / vh / reference);
    p.scale[0] *= k;
    p.scale[1] *= k;
}

bool PatchNxKernel::run() {
    auto& r = *record_;
    const auto& source = get_source();
    const auto& destination = get_destination();
    std::vector<std::shared_ptr<TextureHolder>> patches;
    buffers_.clear();
    try {
        for (std::int32_t i = 0; i < count_; ++i) {
            const auto s = static_cast<std::uint64_t>(first_ + i);
            // Slots beyond the list wrap round: with 5 textures slot 7 takes image 2.
            const std::size_t t = (s == 0 || r.textures.empty()) ? 0 : s % r.textures.size();
            if (r.textures.empty() && !r.placeholder)
                r.placeholder = one_texel(get_command_queue(), TextureDesc{});
            patches.push_back(r.textures.empty() ? r.placeholder : r.textures[t]);
            patch_params_t p = make_params();
            if (r.freeze) {
                // Kept per slot: slots that share an image still lie apart.
                p = get_patch_params_cache()->get_params(p, r.patch, s);
                // The cache key ignores these two, so the current settings are written over the
                // kept ones; the random opacity factor of the first draw falls away here.
                p.opacity = r.patch.opacity.map_value(false);
                p.chromaticity = r.patch.chromaticity.map_value(false);
            }
            // Works on a copy, after the cache, so the kept record stays relative to the whole
            // picture and fits other viewports too.
            fit_to_viewport(p);
            buffers_.push_back(MemoryHolder::Make(get_command_queue(), &p, sizeof(p), 1));
        }
        if (!r.damage_mask)
            r.damage_mask = one_texel(get_command_queue(), source->get_desc());
    } catch (const std::exception& e) {
        trace_hook("PatchNxKernel error: %s", e.what());
        return false;
    }
    execute([&](CommandEncoder& encoder) {
        // Bind order is the kernel's argument order: source, destination, a texture and buffer
        // pair per slot, then the mask.
        encoder.bind(source, destination);
        for (std::size_t i = 0; i < patches.size(); ++i)
            encoder.bind(patches[i], buffers_[i]);
        encoder.bind(r.damage_mask);
        return CommandEncoder::Size{destination->get_width(), destination->get_height(), 1};
    });
    return true;
}

} // namespace impl

PatchKernel::PatchKernel(const void* command_queue, const states::PatchState& patch,
                         std::shared_ptr<const PatchBundle> bundle, Flags flags, std::shared_ptr<TextureHolder> source,
                         std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                         const std::string& library_path)
    : PassKernel(command_queue, std::move(source), std::move(destination), wait_until_completed, library_path),
      record_(std::make_shared<impl::PatchKernelImpl>()) {
    record_->bundle = std::move(bundle);
    record_->amount_jitter = flags.amount_jitter;
    record_->freeze = flags.freeze;
    record_->damage_mask = std::move(flags.damage_mask);
    // Comes last because patch_count() inside reads the freeze flag set above.
    update(patch);
}

PatchKernel::~PatchKernel() = default;

void PatchKernel::update(const states::PatchState& patch) {
    // The new settings must be in place before patch_count() is read; clearing the list makes the
    // next pass choose images again.
    record_->patch.assign(patch);
    record_->textures.clear();
    const float n = static_cast<float>(record_->patch_count());
    record_->inverse_budget = static_cast<std::int32_t>(patch.negative_balance.map_value(false) * n);
}

void PatchKernel::process() {
    launched_.clear();
    try {
        const std::uint64_t n = record_->patch_count();
        std::uint64_t m = n;
        // 25 patches become 15 to 25, while 10 or fewer become 0 to n. At m = 0 nothing is drawn
        // and the source is copied.
        if (record_->amount_jitter && !record_->freeze)
            m = impl::uniform(impl::count_engine(), n > 10 ? n - 10 : 0, n);
        const auto& bundle = record_->bundle;
        bool drawn = false;
        // sizes() is tested last, as on a bundle over a set source it triggers the decoding of the
        // images.
        if (m > 0 && n > 0 && bundle && !bundle->sizes().empty()) {
            auto input = get_source();
            std::int32_t first = 0;
            const auto pass = [&](const std::string& name, std::int32_t count) {
                try {
                    impl::PatchNxKernel kernel(get_command_queue(), name, first, count, record_, input,
                                               get_destination(), get_wait_completed(), get_library_path());
                    kernel.set_viewport(get_viewport());
                    if (!kernel.run())
                        return false;
                    launched_.push_back(name);
                    // Slots and input move on only after a launch, so after a failed pass the next
                    // one starts at the same slot and reads the same input.
                    input = get_destination();
                    first += count;
                    drawn = true;
                    return true;
                } catch (const std::exception& e) {
                    trace_hook("PatchKernel kernel_name: %s kernel_number = %i error: %s", name.c_str(), count,
                               e.what());
                    return false;
                }
            };
            // 15 patches make two passes of six and one patch03 pass; a pass that fails does not
            // stop the ones after it.
            for (std::uint64_t i = 0; i < m / 6; ++i)
                pass("kernel_lumivant_patch06_overlay", 6);
            if (const auto rest = static_cast<std::int32_t>(m % 6); rest > 0)
                pass("kernel_lumivant_patch0" + std::to_string(rest) + "_overlay", rest);
        }
        if (!drawn)
            PassKernel::process();
    } catch (const std::exception& e) {
        trace_hook("PatchKernel error: %s", e.what());
    }
}

} // namespace lumivant
