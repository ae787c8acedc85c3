#pragma once
// The film compression stage: highlights rolled off towards a toned, white-point-limited copy.
#include "gpu/Kernel.h"
#include "state/State.h"

namespace lumivant {

class FilmCompression : public Kernel {
public:
    FilmCompression(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                    std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                    const std::string& library_path = {});

    void update(const State& state) { section_ = state.film_compression; }
    void setup(CommandEncoder& encoder) override;

private:
    states::FilmCompression section_;
};

} // namespace lumivant
