#pragma once
// Every GPU object is a Command bound to one OpenCL command queue (taken from the queue pool and
// used by one thread at a time). Held by shared pointers.
#include "gpu/CommandEncoder.h"
#include "gpu/TextureDesc.h"

#include <memory>
#include <optional>

namespace lumivant {

namespace impl {
class Command;
}

// The library's default wait-until-completed value: operations that make their own kernels
// without being given a wait flag only enqueue them.
inline constexpr bool default_wait_completed = false;

class Command : public std::enable_shared_from_this<Command> {
public:
    // Throws std::runtime_error "Unable to get OpenCL the device" / "Unable to get OpenCL context"
    // when the queue cannot be read.
    Command(const void* command_queue, bool wait_until_completed);
    virtual ~Command();

    virtual void set_wait_completed(bool wait);
    virtual bool get_wait_completed() const;
    // An extension point that does nothing; no class of the library overrides it.
    virtual void hook() {}
    // The device's largest image width and height for the texture type (3D limits for i3D).
    virtual CommandEncoder::Size get_max_texture_size(TextureDesc::Type type) const;
    // Tests: each device's largest 2D image taken as at most `side` texels a side (none: the
    // device's own), so that the roads of images beyond it are reached at small sizes.
    static void set_largest_image(std::optional<std::uint64_t> side);

    const void* get_command_queue() const;
    // A 4-channel rgba32float texture on this queue: 3D when depth >= 2, 1D when height is 1.
    std::shared_ptr<TextureHolder> make_texture(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const;

protected:
    std::shared_ptr<impl::Command> command_;
};

} // namespace lumivant
