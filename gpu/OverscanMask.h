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

// A 1 x 1 texture from the memory pool for a texture argument the kernel will not read.
std::shared_ptr<TextureHolder> unread_texture(const void* command_queue);

// What a kernel taking the mask binds: the mask, or without one an unread_texture(), which the
// film kernels take for no mask.
std::shared_ptr<TextureHolder> overscan_mask_or_none(const void* command_queue,
                                                     const std::shared_ptr<TextureHolder>& mask);

} // namespace lumivant
