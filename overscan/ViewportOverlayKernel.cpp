/*
 * Passes the source and destination to Kernel under the GPU function's name and keeps the overlay
 * texture and its pixel offset until setup binds them for a run.
 */
#include "overscan/ViewportOverlayKernel.h"

namespace lumivant {

ViewportOverlayKernel::ViewportOverlayKernel(const void* command_queue, std::shared_ptr<TextureHolder> source,
                                             std::shared_ptr<TextureHolder> destination,
                                             std::shared_ptr<TextureHolder> overlay, math::float2 offset,
                                             bool wait_until_completed, const std::string& library_path)
    : Kernel(command_queue, "kernel_lumivant_viewport_overlay", std::move(source), std::move(destination),
             wait_until_completed, library_path),
      overlay_(std::move(overlay)), offset_(std::move(offset)) {}

ViewportOverlayKernel::~ViewportOverlayKernel() = default;

// The GPU function receives the overlay first and the offset second, so this order may change only
// together with that function.
void ViewportOverlayKernel::setup(CommandEncoder& encoder) { encoder.bind(overlay_, offset_); }

} // namespace lumivant
