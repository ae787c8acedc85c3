#pragma once
// The film saturation stage: each pixel between its grey and its colour by the print saturation.
#include "processor/StateKernel.h"

namespace lumivant {

class FilmSaturationKernel : public StateKernel {
public:
    FilmSaturationKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                         std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                         const std::string& library_path = {});

    void setup(CommandEncoder& encoder) override;
};

} // namespace lumivant
