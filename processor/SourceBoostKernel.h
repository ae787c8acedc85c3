#pragma once
// The source boost stage, the developer of the input: exposure compensation and, with the
// developer on, contrast around a movable midtone, luminance or colour contrast and a chroma boost.
#include "processor/StateKernel.h"

namespace lumivant {

class SourceBoost : public StateKernel {
public:
    SourceBoost(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                const std::string& library_path = {});

    void setup(CommandEncoder& encoder) override;
};

} // namespace lumivant
