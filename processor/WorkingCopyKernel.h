#pragma once
// A film stage that works on a reduced copy of its source (halation, bloom, chromatic aberration
// reduction): its resampling base writes the copy, and the stage composes over the full-size source
// into a destination of its own. It reads a private copy of the State and takes the overscan gate
// mask (where the stage uses one).
#include "gpu/OverscanMask.h"
#include "gpu/ResampleKernel.h"
#include "processor/WorkingSize.h"
#include "state/State.h"

#include <array>
#include <memory>
#include <string>

namespace lumivant {

class WorkingCopyKernel : public ResampleKernel, public OverscanMask {
public:
    // mode: the resampling of the copy (an LMVT_InterpolationMode).
    WorkingCopyKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                      std::shared_ptr<TextureHolder> destination, int mode, bool wait_until_completed,
                      const std::string& library_path);
    ~WorkingCopyKernel() override;

    void set_state(const State& state) { state_ = state; }
    const State& get_state() const { return state_; }
    void set_overscan_mask(const std::shared_ptr<TextureHolder>& mask) { set_mask(mask); }

    // The stage's destination; the resampling base writes only the copy.
    const std::shared_ptr<TextureHolder>& get_destination() const override { return destination_; }
    void set_destination(const std::shared_ptr<TextureHolder>& destination) override { destination_ = destination; }

protected:
    // A working texture from the memory pool: the source's description at the working size,
    // memory flags 8; four of them.
    std::shared_ptr<TextureHolder> working_texture(const TextureHolder& source, const WorkingSize& size) const;
    std::array<std::shared_ptr<TextureHolder>, 4> working_textures(const TextureHolder& source,
                                                                   const WorkingSize& size) const;
    // The source resampled into the copy.
    void resample_into(const std::shared_ptr<TextureHolder>& copy);

    State state_;

private:
    std::shared_ptr<TextureHolder> destination_;
};

} // namespace lumivant
