/*
 * Draws the frame, scaled, turned and shifted, over an unmoved image of itself. process() reads
 * the weave values from State, and the helper supplies the texture to read and the one to write.
 * The unmoved image must be in the destination before the weave runs.
 */
#include "processor/GateWeaveKernel.h"

#include "gpu/Math.h"
#include "gpu/PassKernel.h"
#include "processor/SourceCopy.h"

#include <cmath>

namespace lumivant {

GateWeaveKernel::GateWeaveKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                 std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                 const std::string& library_path)
    : StateKernel(command_queue, "kernel_gate_weave", state, std::move(source), std::move(destination),
                  wait_until_completed, library_path) {}

void GateWeaveKernel::process() {
    const auto& weave = get_state().gate_weave;
    const double angle = weave.angle;
    // The angle is in radians; angle 0 gives (1, 0), which is no turn.
    const math::float2 rotation{static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    launch_reading_a_copy_in_place(*this, [&](const std::shared_ptr<TextureHolder>& source,
                                              const std::shared_ptr<TextureHolder>& destination) {
        // The kernel leaves uncovered pixels as they are: a destination of its own shows the
        // unmoved image there too.
        if (get_source() != destination)
            PassKernel(get_command_queue(), source, destination, get_wait_completed(), get_library_path()).process();
        // Binds the source passed to the lambda, not get_source(), because in place the helper may
        // pass a copy.
        execute([&](CommandEncoder& encoder) {
            encoder.bind(source, destination, weave.scale, weave.translate_x, weave.translate_y, rotation);
            return CommandEncoder::Size{destination->get_width(), destination->get_height(), 1};
        });
    });
}

} // namespace lumivant
