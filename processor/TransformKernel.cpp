/*
 * Each run passes through launch_reading_a_copy_in_place, which calls back with the source and
 * destination textures to use. The callback turns the angle into a rotation pair, binds it with
 * the scales and shifts, and asks for a grid as large as the destination.
 */
#include "processor/TransformKernel.h"

#include "gpu/Math.h"
#include "processor/SourceCopy.h"

#include <cmath>

namespace lumivant {

TransformKernel::TransformKernel(const void* command_queue, const Options& options,
                                 std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
                                 bool wait_until_completed, const std::string& library_path)
    : Kernel(command_queue, "kernel_transformation", std::move(source), std::move(destination), wait_until_completed,
             library_path),
      options_(options) {}

void TransformKernel::process() {
    launch_reading_a_copy_in_place(*this, [this](const std::shared_ptr<TextureHolder>& source,
                                                 const std::shared_ptr<TextureHolder>& destination) {
        // Cosine and sine are computed in double once per run and narrowed to float for the
        // kernel: an angle of 0 gives (1, 0).
        const double angle = options_.angle;
        const math::float2 rotation{static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
        execute([&](CommandEncoder& encoder) {
            encoder.bind(source, destination, options_.scale_x, options_.scale_y, options_.x, options_.y, rotation);
            return CommandEncoder::Size{destination->get_width(), destination->get_height(), 1};
        });
    });
}

} // namespace lumivant
