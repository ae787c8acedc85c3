#pragma once
// Held by the film-effect kernels that depend on the overscan mask: the current mask texture and
// the callbacks told, by the kernel that produces the mask, when a new one is ready.
#include <functional>
#include <memory>
#include <vector>

namespace lumivant {

class TextureHolder;

namespace impl {
struct OverscanMaskImpl;
}

class OverscanMask {
public:
    using Listener = std::function<void()>;

    OverscanMask();
    virtual ~OverscanMask();

    // Replaces the mask; listeners are not called (the producer calls them after set_mask).
    virtual void set_mask(const std::shared_ptr<TextureHolder>& mask);
    virtual const std::shared_ptr<TextureHolder>& get_mask() const;
    // Appends a copy and returns the stored copy; there is no removal.
    virtual const Listener& add_listener(const Listener& listener);
    virtual const std::vector<Listener>& get_listeners() const;

private:
    std::shared_ptr<impl::OverscanMaskImpl> impl_;
};

} // namespace lumivant
