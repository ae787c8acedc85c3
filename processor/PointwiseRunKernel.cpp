/*
 * Launches a run of pointwise stages as one kernel, with the longest stretch of pure colour stages
 * covered by a baked cube where there is one. run() lends source and target to the member kernels,
 * has take_cube() find or bake the cube, then launches; setup() binds slots, cube and blend from
 * fields filled for that call. The members must be prepared before the cube is sought, because its
 * key is taken from what they bind.
 */
#include "processor/PointwiseRunKernel.h"

#include "framework/shaders/shared/PointwiseRunStrip.h"
#include "app/EnvironmentSwitch.h"
#include "gpu/Math.h"
#include "processor/PointwiseCubeCache.h"

#include <atomic>

namespace lumivant::processor {

namespace {

std::atomic<bool>& fused_flag() {
    // Read from the environment at the first use only; set_pointwise_runs overrides it from then
    // on.
    static std::atomic<bool> flag = switched_on_in_environment("LUMIVANT_POINTWISE_RUNS");
    return flag;
}

std::atomic<bool>& blend_flag() {
    static std::atomic<bool> flag = switched_on_in_environment("LUMIVANT_BLEND_IN_RUNS");
    return flag;
}

} // namespace

bool pointwise_runs() { return fused_flag().load(); }
void set_pointwise_runs(bool fused) { fused_flag().store(fused); }
bool blend_in_runs() { return blend_flag().load(); }
void set_blend_in_runs(bool folded) { blend_flag().store(folded); }

PointwiseRunKernel::PointwiseRunKernel(const void* command_queue, bool wait, const std::string& library_path)
    : Kernel(command_queue, "kernel_film_pointwise_run", nullptr, nullptr, wait, library_path),
      stand_ins_(make_stand_ins(command_queue)) {}

PointwiseRunKernel::~PointwiseRunKernel() = default;

void PointwiseRunKernel::run(const std::vector<Member>& slots, const std::shared_ptr<TextureHolder>& source,
                             const std::shared_ptr<TextureHolder>& target, const OutputBlendKernel* blend) {
    // Members see the run's textures while they bind, as in their own launch.
    for (const Member& member : slots) {
        if (!member.kernel) continue;
        member.kernel->Kernel::set_source(source);
        member.kernel->Kernel::set_destination(target);
        // Comes after the two setters, so that prepare finds the run's textures already on the
        // kernel.
        if (member.stage->pointwise->prepare) member.stage->pointwise->prepare(*member.kernel);
    }
    slots_ = &slots;
    blend_ = blend;
    // Undoes the lending on return and on a throw alike, so that no member keeps holding the run's
    // textures. It is declared before take_cube() so that a bake that throws is covered too.
    struct Release {
        PointwiseRunKernel& run;
        ~Release() {
            for (const Member& member : *run.slots_) {
                if (!member.kernel) continue;
                member.kernel->Kernel::set_source(nullptr);
                member.kernel->Kernel::set_destination(nullptr);
            }
            run.slots_ = nullptr;
            run.blend_ = nullptr;
            run.cube_ = nullptr;
            run.Kernel::set_source(nullptr);
            run.Kernel::set_destination(nullptr);
        }
    } release{*this};
    take_cube(slots);
    Kernel::process(source, target);
}

void PointwiseRunKernel::take_cube(const std::vector<Member>& slots) {
    // A run without a cube stands for no slot: the range left by an earlier run would skip stages.
    cube_ = nullptr;
    cube_first_ = 1;
    cube_last_ = 0;
    if (!colour_cubes()) return;
    // The longest stretch of consecutive pure colour members (slots the run skips do not break it).
    std::size_t best_first = 0, best_count = 0, first = 0, count = 0;
    // With slots pure, skipped, pure, not pure, pure, the best stretch starts at 0 and counts 2;
    // the second loop below then ends with last = 2.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i].kernel) continue;
        if (!slots[i].stage->pointwise->pure_colour) {
            count = 0;
            continue;
        }
        if (count == 0) first = i;
        // Strictly greater, so the first of two equally long stretches wins.
        if (++count > best_count) {
            best_count = count;
            best_first = first;
        }
    }
    if (best_count < 2) return;
    std::vector<Member> baked;
    std::size_t last = best_first;
    for (std::size_t i = 0, taken = 0; i < slots.size(); ++i) {
        const bool member = i >= best_first && taken < best_count && slots[i].kernel;
        // Each slot keeps its place, with a null kernel where the cube does not cover it, because
        // bind_run_slots binds by position.
        baked.push_back({slots[i].stage, member ? slots[i].kernel : nullptr});
        if (member) {
            ++taken;
            last = i;
        }
    }
    const CubeDomain domain = colour_cube_domain();
    // The callback runs inside this call, and only when no kept cube matches, so the bake can
    // borrow the local vector.
    cube_ = baked_cube(get_command_queue(), baked, colour_cube_size(), domain,
                       [&](const std::shared_ptr<TextureHolder>& cube) {
                           // Waited for: the cube is kept for the other queues of the context.
                           if (!baker_)
                               baker_ = std::make_unique<PointwiseCubeKernel>(get_command_queue(), true,
                                                                              get_library_path());
                           baker_->bake(baked, cube, domain);
                       });
    domain_ = domain;
    // Set only once the cube is there: a throw above leaves the empty range 1 to 0.
    cube_first_ = static_cast<std::uint32_t>(best_first);
    cube_last_ = static_cast<std::uint32_t>(last);
}

void PointwiseRunKernel::setup(CommandEncoder& encoder) {
    bind_run_slots(encoder, *slots_, stand_ins_);
    // Bound with or without a cube, so that the arguments after it keep their places; without one
    // the flag is 0 and domain_ may be left from an earlier run.
    encoder.bind(static_cast<std::uint32_t>(cube_ ? 1 : 0), cube_ ? cube_ : stand_ins_.cube,
                 math::float4{domain_.low, domain_.scale, domain_.power, 0.0f}, cube_first_, cube_last_);
    // A blend without an unprocessed image is left out, as mixing the result with itself would
    // change nothing. The blend's applied_by_run mark is not set here: whoever passes the blend
    // has to set it, or the stage blends a second time.
    if (blend_ && blend_->get_original())
        encoder.bind(std::uint32_t{1}, blend_->get_original(), blend_->opacity());
    else
        encoder.bind(std::uint32_t{0}, stand_ins_.plane, 0.0f);
}

CommandEncoder::ComputeSize PointwiseRunKernel::get_compute_size(const CommandEncoder::Size& size) const {
    constexpr std::uint64_t strip = LMVT_POINTWISE_RUN_STRIP;
    // Rounded up to cover a last partial strip: 100 pixels in strips of 16 would take 115 / 16 = 7
    // items.
    return Kernel::get_compute_size((size.width + strip - 1) / strip, size.height, size.depth);
}

} // namespace lumivant::processor
