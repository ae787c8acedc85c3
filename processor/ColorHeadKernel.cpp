/*
 * Translates the colour head and split toning settings of the current state into the arguments of
 * one GPU kernel. Setup first makes sure that a mask texture exists, then maps each setting, with
 * a default-constructed section supplying the neutral value that goes with it.
 */
#include "processor/ColorHeadKernel.h"

#include "gpu/MemoryPool.h"
#include "gpu/TransformTypes.h"
#include "processor/SafeParameters.h"

namespace lumivant {

ColorHeadKernel::ColorHeadKernel(const void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                 std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                 const std::string& library_path)
    : StateKernel(command_queue, "kernel_color_head", state, std::move(source), std::move(destination),
                  wait_until_completed, library_path) {}

ColorHeadKernel::~ColorHeadKernel() = default;

void ColorHeadKernel::setup(CommandEncoder& encoder) {
    // Without a gate mask the kernel takes a 1 x 1 texture, which it reads as none.
    if (!mask_) {
        // Copying the source's description keeps its other properties for the placeholder, so a
        // source must be set by now. The placeholder stays in mask_, so later setups reuse it
        // until set_overscan_mask replaces it.
        TextureDesc desc = get_source()->get_desc();
        desc.width = desc.height = 1;
        desc.label = "colour head: no overscan mask";
        mask_ = MemoryPool::instance().texture(get_command_queue(), desc);
    }
    const states::ColorHead& head = get_state().print_options.color_head;
    const states::SplitToning& toning = get_state().print_options.toning;
    const states::ColorHead neutral_head;
    const states::SplitToning neutral_toning;
    // Disabled toning is expressed as three zero amounts, so the argument list keeps the same
    // shape either way.
    const float t = toning.enabled ? 1.0f : 0.0f;
    // The lightness restore is always applied whole.
    constexpr float compensation = 1.0f;
    // Arguments are positional: changing their order or number here needs the same change in the
    // kernel.
    encoder.bind(mask_, mapped_within(head.yellow, neutral_head.yellow),
                 mapped_within(head.magenta, neutral_head.magenta), mapped_within(head.cyan, neutral_head.cyan),
                 compensation, mapped_within(head.preserve_exposure, neutral_head.preserve_exposure),
                 mapped_within(toning.shadows, neutral_toning.shadows) * t,
                 mapped_within(toning.midtones, neutral_toning.midtones) * t,
                 mapped_within(toning.highlights, neutral_toning.highlights) * t,
                 mapped_within(head.blending.opacity, neutral_head.blending.opacity),
                 static_cast<std::int32_t>(head.preserve_density ? LMVT_Color : LMVT_Normal));
}

} // namespace lumivant
