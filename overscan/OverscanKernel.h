#pragma once
// The overscan stage of the base chain: the picture placed in the window of a film gate, the gate
// frame and perforation strips drawn over it, the vignette (when on) drawn inside the window, and
// the perforation mask published to the stages that take it (OverscanMask: set_mask, then every
// listener in registration order). An unknown gate, a switched-off section or a gate without
// artwork fall back to the vignette over the whole picture, or a copy.
#include "gpu/OverscanMask.h"
#include "gpu/PassKernel.h"
#include "state/State.h"

namespace lumivant {

class OverscanKernel : public PassKernel, public OverscanMask {
public:
    OverscanKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                   std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                   const std::string& library_path = {});
    ~OverscanKernel() override;

    // The largest side of the whole frame a viewport render builds (the frame is shrunk to it,
    // keeping its aspect); 0, the default, takes the device's largest 2D image. Process-wide.
    static void set_largest_whole_frame(std::uint64_t pixels);

    // Keeps a copy of the State for the next runs.
    void update(const State& state);

    using Kernel::process;
    void process() override;

private:
    // The gate path; false when no gate was drawn (nothing written then).
    bool draw_gate(const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<ViewPortHolder>& viewport);
    void fallback();

    State state_;
};

} // namespace lumivant
