#pragma once
// The film expand stage: the tonal range stretched between a black and a white point and blended
// over the unstretched image in a blend mode and strength.
#include "processor/StateKernel.h"

namespace lumivant {

class FilmExpandKernel : public StateKernel {
public:
    FilmExpandKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                     std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                     const std::string& library_path = {});

    void setup(CommandEncoder& encoder) override;
};

} // namespace lumivant
