/*
 * Runs the compute kernel that draws the gate sides and perforation strips into the destination
 * and the perforation mask into a second texture. The constructor stores the textures and a copy
 * of the parameters. process() uploads the parameters, makes the mask when there is none, binds
 * everything and launches.
 */
#include "overscan/OverscanAssembleKernel.h"

#include "gpu/MemoryHolder.h"
#include "gpu/MemoryPool.h"

namespace lumivant {

// Starting values that a caller copies and then adjusts; the right strip's offset is zero here, so
// the caller has to move that strip to its own edge.
const overscan_params_t defaultOverscanParams = {
    .gate = {},
    .perforation = {.l_offset = {0.0f, 0.0f},
                    .r_offset = {0.0f, 0.0f},
                    .left_opacity = 1.0f,
                    .right_opacity = 1.0f,
                    .exposure = 0.0f,
                    .pad = 0.0f},
    .opacity = 1.0f,
};

OverscanAssembleKernel::OverscanAssembleKernel(
    const void* command_queue, std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
    std::shared_ptr<TextureHolder> gate_left, std::shared_ptr<TextureHolder> gate_right,
    std::shared_ptr<TextureHolder> gate_top, std::shared_ptr<TextureHolder> gate_bottom,
    std::shared_ptr<TextureHolder> perforation_left, std::shared_ptr<TextureHolder> perforation_right,
    const overscan_params_t& params, bool wait_until_completed, const std::string& library_path)
    : Kernel(command_queue, "kernel_lumivant_overscan", std::move(source), std::move(destination),
             wait_until_completed, library_path),
      params_(params), gate_left_(std::move(gate_left)), gate_right_(std::move(gate_right)),
      gate_top_(std::move(gate_top)), gate_bottom_(std::move(gate_bottom)),
      perforation_left_(std::move(perforation_left)), perforation_right_(std::move(perforation_right)) {}

OverscanAssembleKernel::~OverscanAssembleKernel() = default;

void OverscanAssembleKernel::process() {
    const auto& destination = get_destination();
    // Uploaded afresh at each run and kept in a member, so the buffer is still owned after
    // process() returns.
    params_buffer_ = MemoryHolder::Make(get_command_queue(), &params_, sizeof(params_), 1);
    if (!damage_mask_)
        damage_mask_ = MemoryPool::instance().texture(get_command_queue(), destination->get_desc());
    // The source is not read: the destination stands in for it when there is none.
    const auto& source = get_source() ? get_source() : destination;
    execute([&](CommandEncoder& encoder) {
        // The mask is bound as an output beside the destination, and the launch covers the
        // destination's full size.
        encoder.bind(source, destination, gate_left_, gate_right_, gate_top_, gate_bottom_, perforation_left_,
                     perforation_right_, damage_mask_, params_buffer_);
        return CommandEncoder::Size{destination->get_width(), destination->get_height(), destination->get_depth()};
    });
}

} // namespace lumivant
