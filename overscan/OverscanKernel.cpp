/*
 * Draws the picture into a film gate, or falls back to a vignette or a plain copy. process() first
 * rebuilds the whole frame when the source is just a viewport's part of it, because the gate is
 * laid out against the whole picture. draw_gate() then transforms the picture, adds the vignette,
 * overlays the gate layer, makes a matching mask, undoes the rotation and cuts the viewport back
 * out. Each of its failing exits comes before the destination is first written, so fallback() can
 * still fill it.
 */
#include "overscan/OverscanKernel.h"

#include "gpu/Function.h"
#include "gpu/Hash.h"
#include "gpu/MemoryPool.h"
#include "gpu/TextureHolder.h"
#include "overscan/GateCatalogue.h"
#include "overscan/GateFitting.h"
#include "overscan/GateRepository.h"
#include "overscan/OverscanAssembler.h"
#include "overscan/OverscanOverlayKernel.h"
#include "overscan/ViewportOverlayKernel.h"
#include "processor/TransformKernel.h"
#include "processor/VignetteKernel.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace lumivant {

namespace {

std::shared_ptr<TextureHolder> pooled(const void* queue, const TextureDesc& desc) {
    return MemoryPool::instance().texture(queue, desc);
}

// Atomic because it is shared by all kernels in the process; 0 leaves the device's own limit in
// force.
std::atomic<std::uint64_t> largest_whole_frame{0};

// The whole frame of a viewport render: ⌊W / w⌋ × ⌊H / h⌋, shrunk (keeping the aspect) to the
// device's largest 2D image; the final crop resamples to the destination.
TextureDesc whole_frame(const Kernel& kernel, TextureDesc desc, float fw, float fh) {
    auto largest = kernel.get_max_texture_size(TextureDesc::i2D);
    if (const std::uint64_t set = largest_whole_frame.load(); set > 0)
        largest.width = largest.height = set;
    // A limit reported as 0 counts as no limit: the ratio below becomes 1.
    const float limit_w = largest.width > 0 ? static_cast<float>(largest.width) : fw;
    const float limit_h = largest.height > 0 ? static_cast<float>(largest.height) : fh;
    // The smallest ratio serves both axes, which keeps the aspect: 8192 x 4096 under a limit of
    // 4096 gives 0.5 and a frame of 4096 x 2048.
    const float shrink = std::min({1.0f, limit_w / fw, limit_h / fh});
    // At least one pixel, since truncation could otherwise give a texture of zero size.
    desc.width = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(fw * shrink));
    desc.height = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(fh * shrink));
    return desc;
}

// Scales the window's horizontal offset away as the picture scale grows to the fit scale; a gate
// whose fit scale is 1 leaves no room to scale, so the offset stays whole.
float window_offset_share(float s, float k) { return s == 1.0f ? 1.0f : (s - k) / (s - 1.0f); }

} // namespace

OverscanKernel::OverscanKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                               std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                               const std::string& library_path)
    : PassKernel(command_queue, std::move(source), std::move(destination), wait_until_completed, library_path) {
    update(state);
}

OverscanKernel::~OverscanKernel() = default;

void OverscanKernel::set_largest_whole_frame(std::uint64_t pixels) { largest_whole_frame = pixels; }

void OverscanKernel::update(const State& state) { state_ = state; }

void OverscanKernel::process() {
    auto source = get_source();
    const auto viewport = get_viewport();
    if (!source || !get_destination())
        return;
    if (viewport) {
        const auto& origin = viewport->get_origin();
        const auto& size = viewport->get_size();
        // The viewport size is a share of the whole frame: a source 1000 pixels wide with size.x
        // 0.5 stands for a frame 2000 wide.
        const float fw = static_cast<float>(source->get_width()) / size.x;
        const float fh = static_cast<float>(source->get_height()) / size.y;
        const TextureDesc desc = whole_frame(*this, source->get_desc(), fw, fh);
        auto full = pooled(get_command_queue(), desc);
        // Both are 1 just when the whole frame kept its exact size. A fractional width such as
        // 3333.3 is cut to 3333, which gives slightly less than 1 and takes the resampling branch
        // too.
        const float sx = static_cast<float>(desc.width) / fw;
        const float sy = static_cast<float>(desc.height) / fh;
        if (sx == 1.0f && sy == 1.0f) {
            ViewportOverlayKernel(get_command_queue(), full, full, source, math::float2(fw * origin.x, fh * origin.y),
                                  get_wait_completed())
                .process();
        } else {
            // Shrunk: the viewport picture is resampled onto its place in the smaller frame.
            auto placed = pooled(get_command_queue(),
                                 [&] {
                                     TextureDesc d = source->get_desc();
                                     d.width = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(d.width * sx));
                                     d.height = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(d.height * sy));
                                     return d;
                                 }());
            PassKernel(get_command_queue(), source, placed, get_wait_completed()).process();
            ViewportOverlayKernel(get_command_queue(), full, full, placed,
                                  math::float2(static_cast<float>(desc.width) * origin.x,
                                               static_cast<float>(desc.height) * origin.y),
                                  get_wait_completed())
                .process();
        }
        // From here on the gate path works on the whole frame; fallback() reads get_source() and
        // so still gets the incoming viewport picture.
        source = full;
    }
    if (!state_.overscan.enabled || !draw_gate(source, viewport))
        fallback();
}

// Works in the gate's upright orientation throughout: a horizontal picture is turned first, and
// the result and mask are turned back near the end. Any new early exit must stay above the first
// overlay call, which may write straight to the destination.
bool OverscanKernel::draw_gate(const std::shared_ptr<TextureHolder>& whole,
                               const std::shared_ptr<ViewPortHolder>& viewport) {
    const states::Overscan ov = state_.overscan;
    const auto definition = gate_repository()->find(fnv1a_hash(ov.id));
    if (!definition)
        return false;
    const void* queue = get_command_queue();
    const bool horizontal = ov.film_orientation == states::film_orientation::horizontal;
    auto source = horizontal ? TextureHolder::Rotate90(whole, TextureHolder::up) : whole;

    const TextureDesc fdesc = source->get_desc();
    auto framed = pooled(queue, fdesc);
    // Takes over the picture's description, with the width and height replaced by the gate
    // window's, cut to whole pixels.
    TextureDesc gdesc = fdesc;
    const math::float2 window = definition->geometry.window_size();
    gdesc.width = static_cast<std::uint64_t>(window.x);
    gdesc.height = static_cast<std::uint64_t>(window.y);

    const float s = gate_fit_scale(*definition, fdesc, gdesc);
    const float k = gate_scale(*definition, ov, fdesc, gdesc);
    // The window comes before the picture here, the reverse of the two calls above; both are
    // TextureDesc, so a swap would still compile.
    const float z = gate_lens_zoom(*definition, ov, gdesc, fdesc);
    float ox = ov.offset_x.map_value(false);
    float oy = ov.offset_y.map_value(false);
    // The picture has been turned by 90 degrees, so the user's two offsets change axes with it.
    if (horizontal)
        std::swap(ox, oy);
    const math::float2 centre = definition->geometry.center();
    // Distance of the window's centre from the middle of the gate: 0.55 gives 0.05, or -0.05 when
    // the gate is flipped. Flip does not touch the vertical distance.
    const float dx = (ov.flip ? -1.0f : 1.0f) * (static_cast<float>(centre.x) - 0.5f);
    const float dy = static_cast<float>(centre.y) - 0.5f;
    // With s = 2 and k = 1.5 the share is 0.5, so dx = 0.05 and ox = 0.1 give tx = 0.125. At k = 2
    // the window's part is gone and ox alone remains. The vertical offset below is not scaled in
    // this way.
    const float tx = dx * window_offset_share(s, k) + ox;
    const float ty = dy + oy;

    TransformKernel(queue, {.x = -tx, .y = -ty, .angle = 0.0f, .scale_x = z, .scale_y = z}, source, framed,
                    get_wait_completed())
        .process();

    // Drawn before the gate layer goes on top, so the vignette darkens the picture and not the
    // gate frame.
    const auto& vignette = state_.vignette_options;
    if (vignette.include && vignette.enabled) {
        // A copy is changed, because state_ serves later runs and the adjustments would otherwise
        // add up.
        State inside = state_;
        auto& v = inside.vignette_options;
        v.gradient.size.value *= z;
        // Follows the window's part of the shift and leaves out the user's offset: tx = 0.125 and
        // ox = 0.1 move the centre by 2 x 0.025 = 0.05.
        v.position.coord.x += 2.0f * (tx - ox);
        v.position.coord.y += 2.0f * (ty - oy);
        if (horizontal)
            v.ratio.value = -v.ratio.value;
        VignetteKernel(queue, inside, framed, framed, get_wait_completed(), get_library_path()).process();
    }

    auto layer = OverscanAssembler(framed, definition, ov, get_wait_completed()).assemble();
    if (!layer)
        return false;

    // A layer larger than the frame is cut symmetrically to it.
    const float a = static_cast<float>(framed->get_width()), g = static_cast<float>(framed->get_height());
    const float d = static_cast<float>(layer->frame->get_width()), j = static_cast<float>(layer->frame->get_height());
    // The cut is a share of the layer's own width: a layer of 1200 over a frame of 1000 loses 200
    // / 1200 / 2 = 0.083 on each side. A smaller layer gives 0 and is centred by the overlay.
    const float side = d > a ? (d - a) / d * 0.5f : 0.0f;
    const float top = j > g ? (j - g) / j * 0.5f : 0.0f;
    if (side > 0.0f || top > 0.0f) {
        layer->frame = TextureHolder::Crop(layer->frame, side, side, top, top);
        // The mask gets the same cut, or its holes would no longer line up with the drawn strips.
        layer->mask = TextureHolder::Crop(layer->mask, side, side, top, top);
    }

    // When a rotation or a viewport crop still follows, the composite goes to a texture of its
    // own, so that the destination receives just the final step.
    const bool own_result = horizontal || viewport;
    auto result = own_result ? pooled(queue, source->get_desc()) : get_destination();
    OverscanOverlayKernel overlay(queue, nullptr, nullptr, nullptr, {1.0f, false, false}, get_wait_completed());
    overlay.set_overlay(layer->frame);
    overlay.process(framed, result);
    // The mask layer is opaque, so the picture under it does not show; framed is read in place of
    // a fresh texture's undefined (possibly not-a-number) contents.
    auto mask = pooled(queue, result->get_desc());
    overlay.set_overlay(layer->mask);
    overlay.process(framed, mask);

    if (horizontal) {
        // Sizes come from the picture before it was turned, since the turned result has width and
        // height exchanged.
        const TextureDesc desc = whole->get_desc();
        Function rotate(result->get_command_queue(), "kernel_rotate90", get_wait_completed(), {});
        auto rotated = viewport ? pooled(queue, desc) : get_destination();
        rotate.execute([&](CommandEncoder& encoder) {
            encoder.bind(result, rotated, static_cast<std::int32_t>(TextureHolder::down));
            return CommandEncoder::Size{desc.width, desc.height, desc.depth};
        });
        auto rotated_mask = pooled(queue, desc);
        rotate.execute([&](CommandEncoder& encoder) {
            encoder.bind(mask, rotated_mask, static_cast<std::int32_t>(TextureHolder::down));
            return CommandEncoder::Size{desc.width, desc.height, desc.depth};
        });
        result = rotated;
        mask = rotated_mask;
    }

    if (viewport) {
        const auto& o = viewport->get_origin();
        const auto& sz = viewport->get_size();
        // Crop takes the amounts to remove at each edge: origin 0.25 with size 0.5 leaves 0.25 to
        // cut on the right.
        const float right = 1.0f - sz.x - o.x, bottom = 1.0f - sz.y - o.y;
        result = TextureHolder::Crop(result, o.x, right, o.y, bottom);
        mask = TextureHolder::Crop(mask, o.x, right, o.y, bottom);
        const auto& destination = get_destination();
        // A crop that covers the destination goes in at offset (0, 0); a smaller one has to be
        // resampled up to the destination's size.
        if (result->get_width() >= destination->get_width() && result->get_height() >= destination->get_height())
            ViewportOverlayKernel(queue, result, destination, result, math::float2(0.0f, 0.0f), get_wait_completed())
                .process();
        else // the whole frame was shrunk to fit the device
            PassKernel(queue, result, destination, get_wait_completed()).process();
    }

    // The mask is set before the listeners run, so a listener that reads it gets the one of this
    // render.
    set_mask(mask);
    for (const auto& listener : get_listeners())
        listener();
    return true;
}

// PassKernel::process() is named in full because a plain process() would call this class's
// override, which leads back here without end.
void OverscanKernel::fallback() {
    if (state_.vignette_options.enabled)
        VignetteKernel(get_command_queue(), state_, get_source(), get_destination(), get_wait_completed(),
                       get_library_path())
            .process();
    else
        PassKernel::process();
}

} // namespace lumivant
