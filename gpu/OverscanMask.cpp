/*
 * Keeps the mask and its listeners in one state object that the accessors read and write through,
 * and supplies a tiny pooled texture where a kernel needs an argument but there is no mask.
 */
#include "gpu/OverscanMask.h"

#include "gpu/MemoryPool.h"
#include "gpu/TextureHolder.h"

namespace lumivant {

namespace impl {
// Copying an OverscanMask copies only the pointer to this, so the copies share one mask and one
// listener list.
struct OverscanMaskImpl {
    std::shared_ptr<TextureHolder> mask;
    std::vector<OverscanMask::Listener> listeners;
};
} // namespace impl

OverscanMask::OverscanMask() : impl_(std::make_shared<impl::OverscanMaskImpl>()) {}

OverscanMask::~OverscanMask() = default;

void OverscanMask::set_mask(const std::shared_ptr<TextureHolder>& mask) { impl_->mask = mask; }

const std::shared_ptr<TextureHolder>& OverscanMask::get_mask() const { return impl_->mask; }

// The returned reference points into the vector and holds only until the next add_listener, which
// may move the elements.
const OverscanMask::Listener& OverscanMask::add_listener(const Listener& listener) {
    impl_->listeners.push_back(listener);
    return impl_->listeners.back();
}

const std::vector<OverscanMask::Listener>& OverscanMask::get_listeners() const { return impl_->listeners; }

std::shared_ptr<TextureHolder> unread_texture(const void* command_queue) {
    TextureDesc desc;
    desc.width = 1;
    desc.height = 1;
    return MemoryPool::instance().texture(command_queue, desc);
}

std::shared_ptr<TextureHolder> overscan_mask_or_none(const void* command_queue,
                                                     const std::shared_ptr<TextureHolder>& mask) {
    return mask ? mask : unread_texture(command_queue);
}

} // namespace lumivant
