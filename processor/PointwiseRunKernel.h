#pragma once
// Consecutive enabled pointwise stages of the base chain as one launch of
// kernel_film_pointwise_run: the image is read and written once for the whole run instead of once
// per stage. Each stage of the run binds its own arguments with its own setup() into its slot of
// the kernel, and the kernel applies the stage's own pixel function, so a fused run gives what the
// stages give one by one (the per-stage path, kept as the reference: set_pointwise_runs(false)).
#include "gpu/Kernel.h"
#include "processor/OutputBlendKernel.h"
#include "processor/PointwiseCubeKernel.h"
#include "processor/Stage.h"

#include <string>
#include <vector>

namespace lumivant::processor {

// Whether chains fuse runs of pointwise stages: on unless LUMIVANT_POINTWISE_RUNS=off is in the
// environment (the per-stage path, for comparison) or set_pointwise_runs(false) turns it off.
bool pointwise_runs();
void set_pointwise_runs(bool fused);
// Whether a fused run that ends the base chain takes the post chain's output blend as its last
// step (one pass over the image less): on unless LUMIVANT_BLEND_IN_RUNS=off is in the environment
// or set_blend_in_runs(false) turns it off (the blend then runs as its own stage, for comparison).
bool blend_in_runs();
void set_blend_in_runs(bool folded);

class PointwiseRunKernel : public Kernel {
public:
    using Member = RunMember;

    PointwiseRunKernel(const void* command_queue, bool wait_until_completed, const std::string& library_path);
    ~PointwiseRunKernel() override;

    // Runs the members that have a kernel, in order, from source into target (the same texture when
    // the chain runs in place). `slots` holds every pointwise row of the table, in table order.
    // With a blend, the run ends by blending its result over the blend's unprocessed image.
    void run(const std::vector<Member>& slots, const std::shared_ptr<TextureHolder>& source,
             const std::shared_ptr<TextureHolder>& target, const OutputBlendKernel* blend = nullptr);

    void setup(CommandEncoder& encoder) override;
    // One item per strip of a row (PointwiseRunStrip.h), not per pixel.
    using Kernel::get_compute_size;
    CommandEncoder::ComputeSize get_compute_size(const CommandEncoder::Size& size) const override;

private:
    // The cube of the run's pure colour members, baked when their settings are new, and the slots
    // it stands for; none when fewer than two pure colour members follow each other.
    void take_cube(const std::vector<Member>& slots);

    const std::vector<Member>* slots_ = nullptr;
    const OutputBlendKernel* blend_ = nullptr;
    StandIns stand_ins_;
    std::shared_ptr<TextureHolder> cube_;
    CubeDomain domain_;
    // The slots the cube stands for; first > last (an empty range) while there is none.
    std::uint32_t cube_first_ = 1;
    std::uint32_t cube_last_ = 0;
    std::unique_ptr<PointwiseCubeKernel> baker_; // made at the first bake
};

} // namespace lumivant::processor
