#pragma once
// The first stage of the post chain: the film-processed image mixed with the image that entered
// the film filter, by the output section's opacity ("Total impact").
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

    void setup(CommandEncoder& encoder) override;

private:
    State state_;
    std::shared_ptr<TextureHolder> original_;
};

} // namespace lumivant
