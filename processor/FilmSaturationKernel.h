#pragma once
// The film saturation stage: each pixel between its grey and its colour by the print saturation.
#include "gpu/Kernel.h"
#include "state/State.h"

namespace lumivant {

class FilmSaturationKernel : public Kernel {
public:
    FilmSaturationKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                         std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                         const std::string& library_path = {});

    void set_state(const State& state) { state_ = state; }
    void setup(CommandEncoder& encoder) override;

private:
    State state_;
};

} // namespace lumivant
