#include "gpu/OverscanMask.h"

#include "gpu/TextureHolder.h"

namespace lumivant {

namespace impl {
struct OverscanMaskImpl {
    std::shared_ptr<TextureHolder> mask;
    std::vector<OverscanMask::Listener> listeners;
};
} // namespace impl

OverscanMask::OverscanMask() : impl_(std::make_shared<impl::OverscanMaskImpl>()) {}

OverscanMask::~OverscanMask() = default;

void OverscanMask::set_mask(const std::shared_ptr<TextureHolder>& mask) { impl_->mask = mask; }

const std::shared_ptr<TextureHolder>& OverscanMask::get_mask() const { return impl_->mask; }

const OverscanMask::Listener& OverscanMask::add_listener(const Listener& listener) {
    impl_->listeners.push_back(listener);
    return impl_->listeners.back();
}

const std::vector<OverscanMask::Listener>& OverscanMask::get_listeners() const { return impl_->listeners; }

} // namespace lumivant
