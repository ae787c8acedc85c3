/*
 * Passes the queue and the wait flag of a GPU object on to a shared impl::Command, and reads both
 * back from there. Texture limits come from the same object, and new float textures are made on
 * its queue.
 */
#include "gpu/Command.h"

#include "gpu/TextureHolder.h"
#include "gpu/impl/Command.h"
#include "gpu/opencl/Context.h"

namespace lumivant {

Command::Command(const void* command_queue, bool wait_until_completed)
    : command_(std::make_shared<impl::Command>(command_queue, wait_until_completed)) {}

Command::~Command() = default;

void Command::set_wait_completed(bool wait) {
    command_->wait_completed = wait;
}

bool Command::get_wait_completed() const {
    return command_->wait_completed;
}

CommandEncoder::Size Command::get_max_texture_size(TextureDesc::Type type) const {
    // i1D and i2D share the 2D limits. The depth is returned as 0 for every type, so it cannot
    // serve as a limit.
    const auto limit = command_->max_image_size(type == TextureDesc::i3D);
    return {limit.width, limit.height, 0};
}

void Command::set_largest_image(std::optional<std::uint64_t> side) { opencl::Context::set_largest_image(side); }

const void* Command::get_command_queue() const {
    return command_->get_command_queue();
}

std::shared_ptr<TextureHolder> Command::make_texture(std::uint64_t width, std::uint64_t height,
                                                     std::uint64_t depth) const {
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.depth = depth;
    desc.channels = 4;
    desc.pixel_format = TextureDesc::rgba32float;
    desc.mem_flags = 1;
    // Depth is tested before height: 512 x 1 x 4 is 3D, 512 x 1 x 1 is 1D, and 512 x 512 with
    // depth 0 or 1 is 2D.
    desc.type = depth >= 2 ? TextureDesc::i3D : (height == 1 ? TextureDesc::i1D : TextureDesc::i2D);
    return TextureHolder::Make(get_command_queue(), desc);
}

} // namespace lumivant
