#pragma once
// The film expand stage: the tonal range stretched between a black and a white point and blended
// over the unstretched image in a blend mode and strength.
#include "gpu/Kernel.h"
#include "state/State.h"

namespace lumivant {

class FilmExpandKernel : public Kernel {
public:
    FilmExpandKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                     std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                     const std::string& library_path = {});

    void set_state(const State& state) { state_ = state; }
    void setup(CommandEncoder& encoder) override;

private:
    State state_;
};

} // namespace lumivant
