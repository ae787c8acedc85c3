#include "gpu/SeparableBlur.h"

#include "gpu/CommandEncoder.h"
#include "gpu/MemoryHolder.h"
#include "gpu/MemoryPool.h"
#include "gpu/TextureHolder.h"

#include <cmath>

namespace lumivant {

namespace {

std::array<bool, 4> mask_of(const ChannelTransform& transform, bool used) {
    std::array<bool, 4> mask{};
    for (std::size_t i = 0; i < 4; ++i)
        mask[i] = used && transform.mask[i] != 0;
    return mask;
}

} // namespace

SeparableBlur::SeparableBlur(const void* command_queue, bool wait_until_completed, const std::string& library_path)
    : command_queue_(command_queue), prepare_(command_queue, "kernel_blur_prepare", wait_until_completed, library_path),
      source_rows_(command_queue, "kernel_blur_source_rows", wait_until_completed, library_path),
      line_(command_queue, "kernel_blur_line", wait_until_completed, library_path),
      columns_merge_(command_queue, "kernel_blur_columns_merge", wait_until_completed, library_path),
      merge_(command_queue, "kernel_blur_merge", wait_until_completed, library_path) {}

void SeparableBlur::process(const std::shared_ptr<TextureHolder>& source,
                            const std::shared_ptr<TextureHolder>& destination, const Options& options) {
    if (!source || !destination) return;
    const auto width =
        static_cast<std::uint64_t>(std::floor(static_cast<float>(source->get_width()) * options.scale.x));
    const auto height =
        static_cast<std::uint64_t>(std::floor(static_cast<float>(source->get_height()) * options.scale.y));
    const bool any_active = options.active[0] || options.active[1] || options.active[2] || options.active[3];
    if (width == 0 || height == 0 || !any_active) return;

    const std::uint64_t bytes = width * height * 4 * sizeof(float);
    const auto w = static_cast<std::int32_t>(width);
    const auto h = static_cast<std::int32_t>(height);
    const CommandEncoder::Size plane_size{width, height, 1};
    const CommandEncoder::Size image_size{destination->get_width(), destination->get_height(), 1};
    const ChannelTransform& in = options.input;
    const auto in_mask = mask_of(in, in.use_on_input);
    const bool transforms_in = in_mask[0] || in_mask[1] || in_mask[2] || in_mask[3];
    const bool source_size = width == source->get_width() && height == source->get_height();
    const bool destination_size = width == destination->get_width() && height == destination->get_height();

    // The plane after the row pass; a second plane holds the source's plane before it, unless the
    // row pass reads the source itself (a plane of its size, no transform): at full size that
    // second plane is as large as a float copy of the image.
    const auto second = MemoryPool::instance().buffer(command_queue_, bytes);
    // A direction without weights binds a plane as its (unread) weights and copies.
    auto size_of = [](const Pass& pass) { return pass.weights ? pass.size : std::int32_t{0}; };
    std::shared_ptr<MemoryHolder> first;
    if (source_size && !transforms_in && destination_size) {
        source_rows_.execute([&](CommandEncoder& encoder) {
            encoder.bind(source, second, w, h, options.rows.weights ? options.rows.weights : second,
                         size_of(options.rows), options.edge_mode);
            return plane_size;
        });
    } else {
        first = MemoryPool::instance().buffer(command_queue_, bytes);
        prepare_.execute([&](CommandEncoder& encoder) {
            encoder.bind(source, first, w, h, in.slope, in.offset, in_mask, in.direction, in.type);
            return plane_size;
        });
        line_.execute([&](CommandEncoder& encoder) {
            encoder.bind(first, second, w, h, options.rows.weights ? options.rows.weights : first,
                         size_of(options.rows), options.edge_mode, std::int32_t{0});
            return plane_size;
        });
    }
    auto weights_of = [&](const Pass& pass) { return pass.weights ? pass.weights : second; };

    const ChannelTransform& out = options.output;
    const auto out_mask = mask_of(out, out.use_on_output);
    if (destination_size) {
        columns_merge_.execute([&](CommandEncoder& encoder) {
            encoder.bind(second, weights_of(options.columns), size_of(options.columns), options.edge_mode, destination,
                         destination, options.active, out.slope, out.offset, out_mask, out.direction, out.type);
            return image_size;
        });
        return;
    }
    line_.execute([&](CommandEncoder& encoder) {
        encoder.bind(second, first, w, h, weights_of(options.columns), size_of(options.columns), options.edge_mode,
                     std::int32_t{1});
        return plane_size;
    });
    merge_.execute([&](CommandEncoder& encoder) {
        encoder.bind(first, w, h, destination, destination, options.active, out.slope, out.offset, out_mask,
                     out.direction, out.type);
        return image_size;
    });
}

} // namespace lumivant
