#pragma once
// The film-damage stage of the base chain: every enabled damage kind of the State that the patch
// repository knows drawn over the picture by a PatchKernel of its own, one after another, under the
// section's master amount, opacity and chromaticity (on per-pass copies), limited by the overscan
// mask when one was published. A copy when nothing is drawn.
#include "gpu/PassKernel.h"
#include "state/State.h"

namespace lumivant {

class FilmDamageKernel : public PassKernel {
public:
    FilmDamageKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                     std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
                     const std::string& library_path = {});
    ~FilmDamageKernel() override;

    void set_state(const State& state) { state_ = state; }
    const State& get_state() const { return state_; }
    // The overscan stage's mask (1 where film is); the patches are multiplied by it.
    void set_overscan_mask(const std::shared_ptr<TextureHolder>& mask) { mask_ = mask; }
    const std::shared_ptr<TextureHolder>& get_overscan_mask() const { return mask_; }

    using Kernel::process;
    void process() override;

    // The kinds drawn by the last run, by id.
    const std::vector<std::string>& drawn() const { return drawn_; }

private:
    State state_;
    std::shared_ptr<TextureHolder> mask_;
    std::vector<std::string> drawn_;
};

} // namespace lumivant
