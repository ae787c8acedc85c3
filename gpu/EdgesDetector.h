#pragma once
// An edge mask: the image is blurred, its horizontal and vertical luma gradients are measured
// in a 3 x 3 stencil ("kernel_derivative_edges"), and the edge map is blurred and scaled into
// the destination.
#include "gpu/Kernel.h"

#include <string>

namespace lumivant {

class EdgesDetector : public Kernel {
public:
    struct Options {
        float details = 0.0f;       // 0 .. 1; pre-blur radius (1 - details) * 15 + 1
        float edge_radius = 0.0f;   // blur of the edge map
        float edge_width = 0.0f;    // stencil distance in pixels
        float edge_strength = 0.0f; // gain of the squared gradients
    };

    EdgesDetector(const void* command_queue, const Options& options, const std::shared_ptr<TextureHolder>& source,
                  const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed = false,
                  const std::string& library_path = {});

    const Options& get_options() const { return options_; }

    using Kernel::process;
    void process() override;

private:
    Options options_;
};

} // namespace lumivant
