/*
 * Blends an overlay, scaled to fit inside the destination with its proportions kept, over the
 * source. The scaled copy is made when the overlay or the destination's size changes, not on each
 * run; process() then only binds it with the blending values. While no scaled copy exists,
 * process() passes the source through unchanged.
 */
#include "gpu/OverlayKernel.h"

#include "gpu/CommandEncoder.h"
#include "gpu/ResampleKernel.h"
#include "gpu/TextureHolder.h"

#include <algorithm>
#include <cmath>

namespace lumivant {

OverlayKernel::OverlayKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                             const std::shared_ptr<TextureHolder>& destination,
                             const std::shared_ptr<TextureHolder>& overlay, const OverlayBlending& blending,
                             int interpolation_mode, bool wait_until_completed, const std::string& library_path)
    : Kernel(command_queue, "kernel_overlay_image", source, destination, wait_until_completed, library_path),
      interpolation_mode_(interpolation_mode), blending_(blending) {
    // Comes after the base and the members are set, because refit() reads the destination and the
    // interpolation mode; given both textures, construction already resamples.
    set_overlay(overlay);
}

void OverlayKernel::set_overlay(const std::shared_ptr<TextureHolder>& overlay) {
    overlay_ = overlay;
    // Dropped first because refit() returns early without an overlay or destination, and the old
    // picture would otherwise still be drawn.
    scaled_overlay_.reset();
    refit();
}

void OverlayKernel::set_destination(const std::shared_ptr<TextureHolder>& destination) {
    // A filter hands the kernel its destination on every run (and takes it back afterwards): an
    // overlay already fitted to a destination of this size stays as it is.
    const bool fitted = destination && scaled_overlay_ && destination->get_width() == fitted_width_ &&
                        destination->get_height() == fitted_height_;
    // Must precede refit(), which takes the size from get_destination().
    Kernel::set_destination(destination);
    if (!fitted) refit();
}

void OverlayKernel::refit() {
    const auto& destination = get_destination();
    if (!destination || !overlay_)
        return;
    const auto wd = static_cast<float>(destination->get_width());
    const auto hd = static_cast<float>(destination->get_height());
    const auto wo = static_cast<float>(overlay_->get_width());
    const auto ho = static_cast<float>(overlay_->get_height());
    // The smaller ratio makes the whole overlay fit: 960x270 on 1920x1080 gives min(2, 4) = 2, a
    // copy of 1920x540.
    const float s = std::min(wd / wo, hd / ho);
    TextureDesc desc = overlay_->get_desc();
    desc.width = static_cast<std::uint64_t>(std::floor(s * wo));
    desc.height = static_cast<std::uint64_t>(std::floor(ho * s));
    scaled_overlay_ = TextureHolder::Make(get_command_queue(), desc);
    fitted_width_ = destination->get_width();
    fitted_height_ = destination->get_height();
    ResampleKernel(get_command_queue(), overlay_, scaled_overlay_, interpolation_mode_, get_wait_completed(), {})
        .process();
    // Centred on the axis the overlay does not fill; a refit starts from no offset.
    offset_ = math::float2{0.0f, 0.0f};
    // In that example the widths match, so the spare 540 rows become an offset of (0, 270) once
    // halved below.
    if (destination->get_width() == desc.width)
        offset_.y = static_cast<float>(destination->get_height()) - static_cast<float>(desc.height);
    else
        offset_.x = static_cast<float>(destination->get_width()) - static_cast<float>(desc.width);
    offset_.x = offset_.x * 0.5f;
    offset_.y = offset_.y * 0.5f;
}

void OverlayKernel::process() {
    if (!scaled_overlay_) {
        const auto& source = get_source();
        const auto& destination = get_destination();
        // Without an overlay the destination still needs the picture, unless it is the source
        // texture itself.
        if (source && destination && source != destination)
            PassKernel(get_command_queue(), source, destination, get_wait_completed(), get_library_path()).process();
        return;
    }
    Kernel::process();
}

void OverlayKernel::setup(CommandEncoder& encoder) {
    if (!scaled_overlay_)
        return;
    // Opacity and flips are bound at each run and are not part of the scaled copy, so they play no
    // role in whether it must be refitted.
    encoder.bind(scaled_overlay_, blending_.opacity, static_cast<std::int32_t>(blending_.horizontal_flip),
                 static_cast<std::int32_t>(blending_.vertical_flip), offset_);
}

} // namespace lumivant
