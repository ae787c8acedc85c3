#pragma once
// The first stage of the post chain: the film-processed image mixed with the image that entered
// the film filter, by the output section's opacity ("Total impact"). A fused run of pointwise
// stages that ends the base chain may take the blend as its last step (Chain::set_run_tail): the
// blend then finds its image blended already and only hands it on.
#include "gpu/Kernel.h"
#include "state/State.h"

namespace lumivant {

class OutputBlendKernel : public Kernel {
public:
    OutputBlendKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> original,
                      std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
                      bool wait_until_completed = false, const std::string& library_path = {});

    void set_state(const State& state) { state_ = state; }
    void set_original(const std::shared_ptr<TextureHolder>& original) { original_ = original; }
    const std::shared_ptr<TextureHolder>& get_original() const { return original_; }
    float opacity() const { return state_.output.opacity.map_value(); }

    // Set by a fused run that applied the blend to the image this stage receives next; the next
    // process() copies that image to its destination (nothing when in place) instead of blending
    // it again, and clears the mark.
    void set_applied_by_run(bool applied) { applied_by_run_ = applied; }
    bool applied_by_run() const { return applied_by_run_; }

    using Kernel::process;
    void process(const std::shared_ptr<TextureHolder>& source,
                 const std::shared_ptr<TextureHolder>& destination) override;
    void setup(CommandEncoder& encoder) override;

private:
    State state_;
    std::shared_ptr<TextureHolder> original_;
    bool applied_by_run_ = false;
};

} // namespace lumivant
