/*
 * Passes the overlay, its options and a centring offset to the kernel that lays a gate layer over
 * a picture. setup() reads the current destination and overlay, so set_overlay() has to come
 * before the run it is meant for.
 */
#include "overscan/OverscanOverlayKernel.h"

#include <cstdint>

namespace lumivant {

OverscanOverlayKernel::OverscanOverlayKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
                                             std::shared_ptr<TextureHolder> destination,
                                             std::shared_ptr<TextureHolder> overlay, Options options,
                                             bool wait_until_completed, const std::string& library_path)
    : Kernel(command_queue, "kernel_lumivant_overscan_overlay", std::move(source), std::move(destination),
             wait_until_completed, library_path),
      overlay_(std::move(overlay)), options_(options) {}

OverscanOverlayKernel::~OverscanOverlayKernel() = default;

void OverscanOverlayKernel::setup(CommandEncoder& encoder) {
    const auto& destination = get_destination();
    if (destination && overlay_) {
        const auto half_difference = [](std::uint64_t a, std::uint64_t b) {
            // Each size becomes a float before the subtraction, because the unsigned difference
            // would wrap when the overlay is larger: 1000 against 1200 gives -100.
            return (static_cast<float>(a) - static_cast<float>(b)) * 0.5f;
        };
        // Half the difference on each axis; when either texture is absent, offset_ keeps its
        // earlier value.
        offset_ = math::float2(half_difference(destination->get_width(), overlay_->get_width()),
                               half_difference(destination->get_height(), overlay_->get_height()));
    }
    encoder.bind(overlay_, options_.opacity, static_cast<std::uint32_t>(options_.is_h_flipped),
                 static_cast<std::uint32_t>(options_.is_v_flipped), offset_);
}

} // namespace lumivant
