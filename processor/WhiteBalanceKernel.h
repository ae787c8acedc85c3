#pragma once
// The white balance stage: temperature and tint as a von Kries adaptation in LMS cone space.
#include "processor/StateKernel.h"

namespace lumivant {

class WBKernel : public StateKernel {
public:
    WBKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
             std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
             const std::string& library_path = {});

    void setup(CommandEncoder& encoder) override;
};

} // namespace lumivant
