#pragma once
// A run of pure colour stages baked into one cube (kernel_film_pointwise_cube): the stages' own
// pixel functions evaluated once at the grid points of the cube's domain, so that a render reads
// one trilinear lookup per pixel instead of running them (PointwiseRunKernel applies the cube and
// runs the stages directly for colours outside the domain). Baked cubes are kept per OpenCL context
// and per bound settings of the baked stages (PointwiseCubeCache.h): a change of another stage's
// settings does not bake again.
#include "gpu/Kernel.h"
#include "processor/Stage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumivant::processor {

// Whether fused runs bake their pure colour stages into a cube: on unless LUMIVANT_COLOUR_CUBES=off
// is in the environment or set_colour_cubes(false) turns it off (the stages then run directly).
bool colour_cubes();
void set_colour_cubes(bool baked);
// The cube's grid points per side (65 unless set; at least 2).
int colour_cube_size();
void set_colour_cube_size(int side);
// How many cubes were baked in this process, for the tests of when a cube is baked again.
std::uint64_t colour_cube_bakes();

// The channel values a cube covers: t = (c - low) * scale in [0, 1], grid points even in
// t^(1 / power). Colours outside go through the stages.
struct CubeDomain {
    float low = 0.0f;
    float scale = 1.0f;
    float power = 1.0f;
};
// The domain of the film chain's runs: the colours the stages see on the whole-chain cases lie in
// [0, 1] (encoded or normalised values); brighter ones are rare and run directly.
CubeDomain colour_cube_domain();

class PointwiseCubeKernel : public Kernel {
public:
    PointwiseCubeKernel(const void* command_queue, bool wait_until_completed, const std::string& library_path);
    ~PointwiseCubeKernel() override;

    // Evaluates the members of `slots` that have a kernel (all pure colour), in order, at every
    // grid point of `cube` (a side^3 float RGBA 3D texture) over `domain`. The members are bound
    // as for a run (their textures set by the caller).
    void bake(const std::vector<RunMember>& slots, const std::shared_ptr<TextureHolder>& cube,
              const CubeDomain& domain);

    void setup(CommandEncoder& encoder) override;
    // One item per strip of grid points along red.
    using Kernel::get_compute_size;
    CommandEncoder::ComputeSize get_compute_size(const CommandEncoder::Size& size) const override;

private:
    const std::vector<RunMember>* slots_ = nullptr;
    CubeDomain domain_;
    StandIns stand_ins_;
};

// Binds the slots of a run or a bake in chain order: each slot's flag, then its member's arguments
// (its setup) or the slot's neutral ones.
void bind_run_slots(CommandEncoder& encoder, const std::vector<RunMember>& slots, const StandIns& stand_ins);
// The one-texel textures of the slots a launch leaves out.
StandIns make_stand_ins(const void* command_queue);

} // namespace lumivant::processor
