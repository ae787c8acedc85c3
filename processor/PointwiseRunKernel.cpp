#include "processor/PointwiseRunKernel.h"

#include "framework/shaders/shared/PointwiseRunStrip.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace lumivant::processor {

namespace {

std::atomic<bool>& fused_flag() {
    static std::atomic<bool> flag = [] {
        const char* value = std::getenv("LUMIVANT_POINTWISE_RUNS");
        return !(value != nullptr && std::strcmp(value, "off") == 0);
    }();
    return flag;
}

std::shared_ptr<TextureHolder> one_texel(const void* queue, TextureDesc::Type type, const char* label) {
    TextureDesc desc;
    desc.width = desc.height = desc.depth = 1;
    desc.type = type;
    desc.label = label;
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    return TextureHolder::Make(queue, desc, zero);
}

} // namespace

bool pointwise_runs() { return fused_flag().load(); }
void set_pointwise_runs(bool fused) { fused_flag().store(fused); }

PointwiseRunKernel::PointwiseRunKernel(const void* command_queue, bool wait, const std::string& library_path)
    : Kernel(command_queue, "kernel_film_pointwise_run", nullptr, nullptr, wait, library_path) {
    stand_ins_.plane = one_texel(command_queue, TextureDesc::i2D, "pointwise run: stand-in texture");
    stand_ins_.cube = one_texel(command_queue, TextureDesc::i3D, "pointwise run: stand-in cube");
}

PointwiseRunKernel::~PointwiseRunKernel() = default;

void PointwiseRunKernel::run(const std::vector<Member>& slots, const std::shared_ptr<TextureHolder>& source,
                             const std::shared_ptr<TextureHolder>& target) {
    // Members see the run's textures while they bind, as in their own launch.
    for (const Member& member : slots) {
        if (!member.kernel) continue;
        member.kernel->Kernel::set_source(source);
        member.kernel->Kernel::set_destination(target);
        if (member.stage->pointwise->prepare) member.stage->pointwise->prepare(*member.kernel);
    }
    slots_ = &slots;
    struct Release {
        PointwiseRunKernel& run;
        ~Release() {
            for (const Member& member : *run.slots_) {
                if (!member.kernel) continue;
                member.kernel->Kernel::set_source(nullptr);
                member.kernel->Kernel::set_destination(nullptr);
            }
            run.slots_ = nullptr;
            run.Kernel::set_source(nullptr);
            run.Kernel::set_destination(nullptr);
        }
    } release{*this};
    Kernel::process(source, target);
}

void PointwiseRunKernel::setup(CommandEncoder& encoder) {
    for (const Member& member : *slots_) {
        encoder.bind(static_cast<std::uint32_t>(member.kernel ? 1 : 0));
        if (member.kernel)
            member.kernel->setup(encoder);
        else
            member.stage->pointwise->bind_unused(encoder, stand_ins_);
    }
}

CommandEncoder::ComputeSize PointwiseRunKernel::get_compute_size(const CommandEncoder::Size& size) const {
    constexpr std::uint64_t strip = LMVT_POINTWISE_RUN_STRIP;
    return Kernel::get_compute_size((size.width + strip - 1) / strip, size.height, size.depth);
}

} // namespace lumivant::processor
