/*
 * Evaluates a run's pure colour stages into a 3D texture, and holds the process-wide switch, side
 * and counter that go with it. bake() parks the slots and the domain in the kernel for the length
 * of one launch, and setup() binds them through bind_run_slots. The run kernel binds its slots
 * through the same function, so both launches keep one argument order.
 */
#include "processor/PointwiseCubeKernel.h"

#include "framework/shaders/shared/PointwiseRunStrip.h"
#include "app/EnvironmentSwitch.h"
#include "gpu/Math.h"

#include <algorithm>
#include <atomic>

namespace lumivant::processor {

namespace {

std::atomic<bool>& baked_flag() {
    // The environment is read once, at the first use of the flag; after that only set_colour_cubes
    // changes it.
    static std::atomic<bool> flag = switched_on_in_environment("LUMIVANT_COLOUR_CUBES");
    return flag;
}

std::atomic<int> cube_side{65};
std::atomic<std::uint64_t> bakes{0};

std::shared_ptr<TextureHolder> one_texel(const void* queue, TextureDesc::Type type, const char* label) {
    TextureDesc desc;
    desc.width = desc.height = desc.depth = 1;
    desc.type = type;
    desc.label = label;
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    return TextureHolder::Make(queue, desc, zero);
}

} // namespace

bool colour_cubes() { return baked_flag().load(); }
void set_colour_cubes(bool baked) { baked_flag().store(baked); }
int colour_cube_size() { return cube_side.load(); }
// A side below 2 becomes 2, the fewest grid points that leave an interval to interpolate in.
void set_colour_cube_size(int side) { cube_side.store(std::max(side, 2)); }
std::uint64_t colour_cube_bakes() { return bakes.load(); }

CubeDomain colour_cube_domain() { return {}; }

void bind_run_slots(CommandEncoder& encoder, const std::vector<RunMember>& slots, const StandIns& stand_ins) {
    for (const RunMember& member : slots) {
        // A skipped slot still binds its flag and neutral arguments, so that the slots after it
        // keep their places.
        encoder.bind(static_cast<std::uint32_t>(member.kernel ? 1 : 0));
        if (member.kernel)
            member.kernel->setup(encoder);
        else
            member.stage->pointwise->bind_unused(encoder, stand_ins);
    }
}

StandIns make_stand_ins(const void* command_queue) {
    return {one_texel(command_queue, TextureDesc::i2D, "pointwise run: stand-in texture"),
            one_texel(command_queue, TextureDesc::i3D, "pointwise run: stand-in cube")};
}

PointwiseCubeKernel::PointwiseCubeKernel(const void* command_queue, bool wait, const std::string& library_path)
    : Kernel(command_queue, "kernel_film_pointwise_cube", nullptr, nullptr, wait, library_path),
      stand_ins_(make_stand_ins(command_queue)) {}

PointwiseCubeKernel::~PointwiseCubeKernel() = default;

void PointwiseCubeKernel::bake(const std::vector<RunMember>& slots, const std::shared_ptr<TextureHolder>& cube,
                               const CubeDomain& domain) {
    // Borrowed, not copied: setup() dereferences it, so it is valid only inside bake().
    slots_ = &slots;
    domain_ = domain;
    struct Release {
        PointwiseCubeKernel& bake;
        ~Release() {
            bake.slots_ = nullptr;
            bake.Kernel::set_destination(nullptr);
        }
    } release{*this};
    Kernel::process(nullptr, cube);
    // Not reached when the launch throws, while release still clears the borrowed slots and the
    // cube.
    ++bakes;
}

void PointwiseCubeKernel::setup(CommandEncoder& encoder) {
    encoder.bind(math::float4{domain_.low, domain_.scale, domain_.power, 0.0f});
    bind_run_slots(encoder, *slots_, stand_ins_);
}

CommandEncoder::ComputeSize PointwiseCubeKernel::get_compute_size(const CommandEncoder::Size& size) const {
    constexpr std::uint64_t strip = LMVT_POINTWISE_RUN_STRIP;
    // Rounded up so that a partial strip gets an item: with a strip of 16, 65 points would take
    // (65 + 15) / 16 = 5 items.
    return Kernel::get_compute_size((size.width + strip - 1) / strip, size.height, size.depth);
}

} // namespace lumivant::processor
