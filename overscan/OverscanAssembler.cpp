/*
 * Asks the shared gate cache for a gate frame and two perforation strips, works out where and how
 * strongly the strips are drawn, and has one kernel compose them. The cache is given the gate and
 * the settings first, then the frame, because each strip is requested at the size of its own gate
 * side. A missing piece ends the work with an empty result before any texture is taken from the
 * pool.
 */
#include "overscan/OverscanAssembler.h"

#include "gpu/MemoryPool.h"
#include "gpu/TextureHolder.h"
#include "overscan/GateCache.h"
#include "overscan/GateCatalogue.h"
#include "overscan/OverscanAssembleKernel.h"

namespace lumivant {

OverscanAssembler::OverscanAssembler(std::shared_ptr<TextureHolder> framed,
                                     std::shared_ptr<const OverscanBundleDefinition> definition,
                                     states::Overscan overscan, bool wait_until_completed)
    : frame_(std::move(framed)), definition_(std::move(definition)), overscan_(std::move(overscan)),
      wait_(wait_until_completed) {}

std::shared_ptr<OverscanAssembler::GateLayer> OverscanAssembler::assemble() {
    auto& cache = *impl::gates_cache::instance();
    cache.set_gate(definition_);
    cache.set_overscan(overscan_);
    const void* queue = frame_->get_command_queue();
    const auto sides = cache.next_frame(queue, frame_->get_desc(), false);
    if (!sides || !sides->left || !sides->right)
        return nullptr;
    // The strips are needed even when perforation is off: both are bound to the kernel, and off is
    // expressed as zero opacity.
    const auto left = cache.next_perforation(queue, sides->left->get_desc(), true);
    if (!left || !left->texture)
        return nullptr;
    const auto right = cache.next_perforation(queue, sides->right->get_desc(), true);
    if (!right || !right->texture)
        return nullptr;

    overscan_params_t params = defaultOverscanParams;
    // The share of the layer's width that lies left of the right strip: a 200-pixel strip in a
    // 1000-pixel layer gives 1 - 0.2 = 0.8.
    params.perforation.r_offset[0] =
        1.0f - static_cast<float>(right->texture->get_width()) / static_cast<float>(sides->desc.width);
    // The sides come from the negative strip's flags in every mode; "flip" mirrors one-sided gates.
    bool on_left = definition_->negative_perforation.left;
    bool on_right = definition_->negative_perforation.right;
    if (overscan_.flip && !(on_left && on_right)) {
        on_left = !on_left;
        on_right = !on_right;
    }
    const float drawn = overscan_.perforation_mode == states::perforation_mode::off ? 0.0f : 1.0f;
    params.perforation.left_opacity = on_left ? drawn : 0.0f;
    params.perforation.right_opacity = on_right ? drawn : 0.0f;
    params.perforation.exposure = overscan_.exposure + definition_->perforation_exposure;

    auto out = MemoryPool::instance().texture(queue, sides->desc);
    // out is passed as source too, since the kernel does not read its source.
    OverscanAssembleKernel kernel(queue, out, out, sides->left, sides->right, sides->top, sides->bottom, left->texture,
                                  right->texture, params, wait_);
    kernel.process();
    // The mask must be fetched after process(), which creates it.
    return std::make_shared<GateLayer>(GateLayer{out, kernel.damage_mask()});
}

} // namespace lumivant
