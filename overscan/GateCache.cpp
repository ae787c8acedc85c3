/*
 * Picks random gate frames and perforation strips, prepares them as textures and keeps the results
 * in a cache bounded by bytes. The setters replace the gate or the overscan settings and reset the
 * cache. next_frame and next_perforation draw an index and take a snapshot of the settings under
 * mutex_, then load without holding it across the decoding and device work. A generation number
 * ties each load to the settings it began with, so a late result never enters a cache that was
 * reset meanwhile.
 */
#include "overscan/GateCache.h"

#include "gpu/FastBlur.h"
#include "gpu/Hash.h"
#include "gpu/ResampleKernel.h"
#include "gpu/TextureHolder.h"
#include "gpu/TextureInput.h"
#include "gpu/Trace.h"
#include "overscan/GateCatalogue.h"
#include "overscan/GateFitting.h"
#include "state/Equality.h"

#include <cmath>
#include <stdexcept>

namespace lumivant {

namespace impl {

namespace {

// Seeded once per run: takes and strips differ between runs.
std::mt19937_64& engine() {
    // The engine keeps state between draws and has no lock of its own; both draws below are made
    // with mutex_ held.
    static std::mt19937_64 instance{std::random_device{}()};
    return instance;
}

// The strips of the perforation mode: negative for mode 0, positive for every other.
const OverscanLayerDefinition& strip_layer(const OverscanBundleDefinition& gate, std::int32_t mode) {
    return mode == states::perforation_mode::negative ? gate.negative_perforation : gate.positive_perforation;
}

std::uint64_t bytes_of(const std::shared_ptr<TextureHolder>& texture) { return texture ? texture->get_length() : 0; }

std::shared_ptr<TextureHolder> decode(const void* queue, ImageSet::Bytes png) {
    lumivant::TextureInput input(queue, TextureDesc::rgba32float);
    if (const Error error = input.load_from_data(png.data(), png.size())) {
        trace_hook(" **** Gate patch cache error: image buffer is not VALID. message = %s", error.message().c_str());
        return nullptr;
    }
    return input.get_texture();
}

} // namespace

const std::shared_ptr<gates_cache>& gates_cache::instance() {
    static const std::shared_ptr<gates_cache> cache = std::make_shared<gates_cache>();
    return cache;
}

void gates_cache::set_gate(std::shared_ptr<const OverscanBundleDefinition> gate) {
    std::lock_guard lock(mutex_);
    // A gate with the id of the current one is ignored, even if it is another object, so the
    // cached textures survive repeated calls.
    if (gate_ && gate && fnv1a_hash(gate_->id) == fnv1a_hash(gate->id))
        return;
    gate_ = std::move(gate);
    reset();
}

void gates_cache::set_overscan(const states::Overscan& overscan) {
    std::lock_guard lock(mutex_);
    if (states::operator==(overscan, overscan_))
        return;
    overscan_ = overscan;
    reset();
}

// Both setters call this with mutex_ held. Raising generation_ along with clearing the results
// makes store() turn away loads that are still running for the old settings.
void gates_cache::reset() {
    // -1 stands for no frame yet: no draw can equal it, and a static gate knows it still has to
    // choose.
    last_frame_ = -1;
    last_perforation_ = 0;
    results_.clear();
    ++generation_;
    if (!gate_)
        return;
    try {
        const auto& shape = gate_->find_shape(overscan_.gate_shape_id);
        const auto frames = static_cast<std::int32_t>(shape.images().size());
        const auto strips = static_cast<std::int32_t>(strip_layer(*gate_, overscan_.perforation_mode).images().size());
        // An empty set has nothing to draw from.
        frame_distribution_.reset();
        perforation_distribution_.reset();
        // Both bounds are inclusive, so 5 frames draw from 0 to 4.
        if (frames > 0)
            frame_distribution_.emplace(0, frames - 1);
        if (strips > 0)
            perforation_distribution_.emplace(0, strips - 1);
    } catch (const std::runtime_error& e) {
        trace_hook("GateCache exception: %s", e.what());
    }
}

// Needs mutex_ held, so that gate, settings and generation belong together. The copy shares
// ownership of the gate, which keeps its images reachable if set_gate replaces it during a load.
gates_cache::Request gates_cache::request() const { return {gate_, overscan_, generation_}; }

std::shared_ptr<OverscanSplit> gates_cache::next_frame(const void* queue, const TextureDesc& target,
                                                       bool fit_height) {
    std::int32_t i = 0;
    Request r;
    {
        std::lock_guard lock(mutex_);
        if (!frame_distribution_ || !gate_)
            return nullptr;
        i = (*frame_distribution_)(engine());
        // A repeat moves on to the next frame: with 5 frames, drawing 4 after 4 gives (4 + 1) % 5
        // = 0. A set of one frame still repeats.
        if (i == last_frame_) {
            const auto n = frame_distribution_->b() + 1;
            i = (last_frame_ + 1) % n;
        }
        // A static gate keeps its first choice until the next reset; the fresh draw is thrown
        // away.
        if (overscan_.static_gate && last_frame_ >= 0)
            i = last_frame_;
        else
            last_frame_ = i;
        r = request();
    }
    return load_frame(queue, target, fit_height, i, r);
}

std::shared_ptr<PerfSplit> gates_cache::next_perforation(const void* queue, const TextureDesc& target,
                                                         bool fit_height) {
    std::int32_t i = 0;
    Request r;
    {
        std::lock_guard lock(mutex_);
        // Strips also need a shape with frames: without a frame distribution there is no
        // perforation either.
        if (!frame_distribution_ || !perforation_distribution_ || !gate_)
            return nullptr;
        i = (*perforation_distribution_)(engine());
        const auto mode = overscan_.perforation_mode;
        // Only modes 0 and 1 avoid a direct repeat; in other modes the same strip may come twice
        // running.
        if (i == last_perforation_ && (mode == 0 || mode == 1))
            i = (last_perforation_ + 1) % (perforation_distribution_->b() + 1);
        last_perforation_ = i;
        r = request();
    }
    return load_perforation(queue, target, fit_height, i, r);
}

std::shared_ptr<OverscanSplit> gates_cache::load_frame(const void* queue, const TextureDesc& target, bool fit_height,
                                                       std::int32_t i, const Request& r) {
    try {
        const auto& images = r.gate->find_shape(r.overscan.gate_shape_id).images();
        if (i < 0 || static_cast<std::size_t>(i) >= images.size() || images[i].empty())
            return nullptr;
        // The last field is -1 for a frame and 0 or 1 for a strip, so equal indices of different
        // kinds do not collide. Shape, flip and defocus are not part of the key; it relies on
        // set_overscan clearing the results when they change.
        const Key key{queue, fnv1a_hash(r.gate->id), fit_height, i, target.width, target.height, images[i].size(), -1};
        {
            std::lock_guard lock(mutex_);
            // Even a lookup needs the lock, because find() reorders the entries by use and its
            // pointer lasts only as long as the entry. The shared pointer is copied out before the
            // lock ends.
            if (const Result* kept = results_.find(key))
                return kept->frame;
        }
        auto frame = decode(queue, images[i]);
        if (!frame)
            return nullptr;
        frame = fit_to_target(frame, target, fit_height, r);
        if (r.overscan.flip)
            frame = TextureHolder::Flip(frame, TextureHolder::horizontal);
        if (r.overscan.gate_defocus.value > 0.0f) {
            const float reference = static_cast<float>(r.gate->find_shape(r.overscan.gate_shape_id).patch.reference_width);
            const float w = static_cast<float>(frame->get_width());
            const float h = static_cast<float>(frame->get_height());
            // Scales the blur from the patch's reference width to this texture; the larger ratio,
            // that of the shorter side, wins. A reference of 2000 and a frame of 1000 x 500 give s
            // = max(2, 4) = 4, so a mapped value of 8 becomes a radius of 2.
            const float s = std::max(reference / w, reference / h);
            const float radius = r.overscan.gate_defocus.map_value(false) / s;
            FastBlur(frame->get_command_queue(), frame, frame, radius, 1).process();
        }
        auto split = std::make_shared<OverscanSplit>();
        const float width = static_cast<float>(frame->get_width());
        // Rounds the cut down to a whole pixel column: a width of 1001 gives floor(750.75) = 750,
        // so c = 750/1001 and q = 251/1001. All four pieces take their horizontal cuts from this
        // one column.
        const float c = static_cast<float>(static_cast<std::int64_t>(std::floor(0.75f * width))) / width;
        const float q = 1.0f - c;
        split->left = TextureHolder::Crop(frame, 0.0f, c, 0.0f, 0.0f);
        split->right = TextureHolder::Crop(frame, c, 0.0f, 0.0f, 0.0f);
        split->top = TextureHolder::Crop(frame, q, q, 0.0f, 0.75f);
        split->bottom = TextureHolder::Crop(frame, q, q, 0.75f, 0.0f);
        // Describes the whole fitted frame, not one of the pieces.
        split->desc = frame->get_desc();
        store(key, {split, nullptr},
              bytes_of(split->left) + bytes_of(split->right) + bytes_of(split->top) + bytes_of(split->bottom),
              r.generation);
        return split;
    } catch (const std::runtime_error& e) {
        trace_hook("GateCache exception: %s", e.what());
        return nullptr;
    }
}

// Follows the path of load_frame with a strip: look up, decode, fit, blur, store. Flip and gate
// defocus play no part here; the blur radius is fixed.
std::shared_ptr<PerfSplit> gates_cache::load_perforation(const void* queue, const TextureDesc& target,
                                                         bool fit_height, std::int32_t i, const Request& r) {
    const auto& images = strip_layer(*r.gate, r.overscan.perforation_mode).images();
    if (i < 0 || static_cast<std::size_t>(i) >= images.size() || images[i].empty())
        return nullptr;
    const Key key{queue,         fnv1a_hash(r.gate->id), fit_height, i, target.width, target.height,
                  images[i].size(), r.overscan.perforation_mode == states::perforation_mode::negative ? 0 : 1};
    {
        std::lock_guard lock(mutex_);
        if (const Result* kept = results_.find(key))
            return kept->perforation;
    }
    auto decoded = decode(queue, images[i]);
    if (!decoded)
        return nullptr;
    auto strip = std::make_shared<PerfSplit>();
    strip->texture = fit_to_target(decoded, target, fit_height, r);
    if (strip->texture)
        FastBlur(strip->texture->get_command_queue(), strip->texture, strip->texture, 1.3f, 0).process();
    store(key, {nullptr, strip}, bytes_of(strip->texture), r.generation);
    return strip;
}

// Compares heights only: a texture already as high as the target is returned as it is, whatever
// its width, and the caller then works on that same texture. Otherwise gate_output_size sets the
// new size and a resampled texture is returned.
std::shared_ptr<TextureHolder> gates_cache::fit_to_target(const std::shared_ptr<TextureHolder>& texture,
                                                          const TextureDesc& target, bool fit_height,
                                                          const Request& r) const {
    if (texture->get_height() == target.height)
        return texture;
    const TextureDesc size = gate_output_size(*r.gate, r.overscan, target, texture->get_desc(), fit_height);
    auto fitted = TextureHolder::Make(texture->get_command_queue(), size);
    ResampleKernel(texture->get_command_queue(), texture, fitted, 0).process();
    return fitted;
}

// Takes mutex_ itself, after the device work is done. If two threads miss the same key, both load
// it and the later store replaces the earlier entry.
void gates_cache::store(const Key& key, Result result, std::uint64_t bytes, std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    // Made for settings a reset has since replaced: handed to its caller only.
    if (generation == generation_)
        results_.store(key, std::move(result), bytes);
}

// Lowering the bound drops nothing at once; entries over it go at the next store that is accepted.
void gates_cache::set_byte_limit(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    results_.set_byte_limit(bytes);
}

std::uint64_t gates_cache::held_bytes() const {
    std::lock_guard lock(mutex_);
    return results_.held_bytes();
}

std::size_t gates_cache::entry_count() const {
    std::lock_guard lock(mutex_);
    return results_.size();
}

} // namespace impl

} // namespace lumivant
