/*
 * Blurs an image in two passes, rows and then columns, through float planes from the memory pool,
 * and merges the result into the destination. The plane may be smaller or larger than the images,
 * by the scale in the options. Where source, plane and destination agree in size and the input
 * needs no transform, the row pass reads the source directly, and tall images go band by band.
 * Otherwise the source is first converted into a plane, and a destination of another size gets a
 * separate merge pass.
 */
#include "gpu/SeparableBlur.h"

#include "gpu/CommandEncoder.h"
#include "gpu/MemoryHolder.h"
#include "gpu/MemoryPool.h"
#include "gpu/TextureHolder.h"
#include "gpu/kernels/constants.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumivant {

namespace {

// The items of a row pass or column pass over `width` texels: one per strip of them.
std::uint64_t strips(std::uint64_t width) { return (width + LUMIVANT_BLUR_STRIP - 1) / LUMIVANT_BLUR_STRIP; }

// With `used` false no channel is marked, so a transform meant for the other end of the blur has
// no effect here.
std::array<bool, 4> mask_of(const ChannelTransform& transform, bool used) {
    std::array<bool, 4> mask{};
    for (std::size_t i = 0; i < 4; ++i)
        mask[i] = used && transform.mask[i] != 0;
    return mask;
}

} // namespace

// All five kernels are made up front, though one call uses only some: two on the direct path,
// three with a converted source, and prepare, line twice and merge when the destination differs in
// size.
SeparableBlur::SeparableBlur(const void* command_queue, bool wait_until_completed, const std::string& library_path)
    : command_queue_(command_queue), prepare_(command_queue, "kernel_blur_prepare", wait_until_completed, library_path),
      source_rows_(command_queue, "kernel_blur_source_rows", wait_until_completed, library_path),
      line_(command_queue, "kernel_blur_line", wait_until_completed, library_path),
      columns_merge_(command_queue, "kernel_blur_columns_merge", wait_until_completed, library_path),
      merge_(command_queue, "kernel_blur_merge", wait_until_completed, library_path) {}

void SeparableBlur::process(const std::shared_ptr<TextureHolder>& source,
                            const std::shared_ptr<TextureHolder>& destination, const Options& options) {
    if (!source || !destination) return;
    // The plane's size is rounded down: 101 texels at scale 0.5 give 50. A side that comes to 0
    // ends the call below with the destination untouched.
    const auto width =
        static_cast<std::uint64_t>(std::floor(static_cast<float>(source->get_width()) * options.scale.x));
    const auto height =
        static_cast<std::uint64_t>(std::floor(static_cast<float>(source->get_height()) * options.scale.y));
    const bool any_active = options.active[0] || options.active[1] || options.active[2] || options.active[3];
    if (width == 0 || height == 0 || !any_active) return;

    // Four floats a texel, 16 bytes: a 1920 x 1080 plane takes 33,177,600 bytes.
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

    // A direction without weights binds a plane as its (unread) weights and copies.
    auto size_of = [](const Pass& pass) { return pass.weights ? pass.size : std::int32_t{0}; };
    const ChannelTransform& out = options.output;
    const auto out_mask = mask_of(out, out.use_on_output);
    // Includes the destination's size, so whatever is not direct has a first plane to work with;
    // the last two passes rely on that.
    const bool direct = source_size && !transforms_in && destination_size;

    // A plane of the whole image would be as large as a float copy of it: a large one is blurred a
    // band of rows at a time through two planes of a band and the rows its column taps reach. Each
    // band's rows are read before the band above is written, so the destination may be the source.
    const std::uint64_t halo = static_cast<std::uint64_t>(size_of(options.columns)) + 1;
    // A nonzero band_rows_ takes the place of the byte budget. The lower limit covers very wide
    // images, where the division can give 0, and keeps a band's halo within the neighbouring band.
    // With a column size of 9 the halo is 10 and a band has at least 40 rows.
    const std::uint64_t band =
        std::max(4 * halo, band_rows_ != 0 ? band_rows_ : kBandBytes / (width * 4 * sizeof(float)));
    // Clamping needs only the nearest edge row, which the first or last band holds; a mode that
    // wraps round would need rows from the far end of the image.
    if (direct && options.edge_mode == LMVT_ADDRESS_CLAMP && height > 2 * band) {
        const std::uint64_t plane_bytes = width * (band + 2 * halo) * 4 * sizeof(float);
        const std::array<std::shared_ptr<MemoryHolder>, 2> planes{
            MemoryPool::instance().buffer(command_queue_, plane_bytes),
            MemoryPool::instance().buffer(command_queue_, plane_bytes)};
        // The image row that each plane's row 0 holds, written by rows_of and read by columns_of
        // for the same band.
        std::array<std::uint64_t, 2> plane_first{};
        // Row pass of band k, halo included. With 40-row bands, a halo of 10 and 100 rows, band 1
        // fills its plane from image rows 30 to 89, and band 2 from rows 70 to 99.
        const auto rows_of = [&](std::uint64_t k) {
            const std::uint64_t top = k * band;
            const std::uint64_t first_row = top > halo ? top - halo : 0;
            const std::uint64_t end = std::min(height, top + band + halo);
            // Bands alternate between the two planes, so band k + 1 can be filled while band k
            // still waits for its column pass.
            const auto& plane = planes[k % 2];
            plane_first[k % 2] = first_row;
            source_rows_.execute([&](CommandEncoder& encoder) {
                encoder.bind(source, plane, w, static_cast<std::int32_t>(end - first_row),
                             options.rows.weights ? options.rows.weights : plane, size_of(options.rows),
                             options.edge_mode, static_cast<std::int32_t>(first_row));
                return CommandEncoder::Size{strips(width), end - first_row, 1};
            });
        };
        // Column pass of band k, which writes only the band's own rows and not the halo.
        // rows_of(k) must have run, and rows_of(k + 2) must not, as that reuses the plane.
        const auto columns_of = [&](std::uint64_t k) {
            const std::uint64_t top = k * band;
            const std::uint64_t end = std::min(height, top + band);
            const auto& plane = planes[k % 2];
            columns_merge_.execute([&](CommandEncoder& encoder) {
                encoder.bind(plane, options.columns.weights ? options.columns.weights : plane,
                             size_of(options.columns), options.edge_mode, destination, destination, options.active,
                             out.slope, out.offset, out_mask, out.direction, out.type,
                             static_cast<std::int32_t>(plane_first[k % 2]), static_cast<std::int32_t>(top),
                             static_cast<std::int32_t>(end - top));
                return CommandEncoder::Size{strips(width), end - top, 1};
            });
        };
        // Rounded up, so the last band may be short: 100 rows in bands of 40 make 3, the last of
        // 20 rows.
        const std::uint64_t bands = (height + band - 1) / band;
        rows_of(0);
        for (std::uint64_t k = 0; k < bands; ++k) {
            // The next band's rows go first because its halo reaches up into band k, which
            // columns_of(k) overwrites when source and destination are one texture.
            if (k + 1 < bands) rows_of(k + 1);
            columns_of(k);
        }
        return;
    }

    // The plane after the row pass; a second plane holds the source's plane before it, unless the
    // row pass reads the source itself (a plane of its size, no transform).
    const auto second = MemoryPool::instance().buffer(command_queue_, bytes);
    std::shared_ptr<MemoryHolder> first;
    if (direct) {
        source_rows_.execute([&](CommandEncoder& encoder) {
            encoder.bind(source, second, w, h, options.rows.weights ? options.rows.weights : second,
                         size_of(options.rows), options.edge_mode, std::int32_t{0});
            // One item per strip of columns in each row, unlike the prepare and line passes, which
            // launch one per texel of the plane.
            return CommandEncoder::Size{strips(width), height, 1};
        });
    } else {
        // Only this path needs a second full plane, so the direct one gets by with half the plane
        // memory.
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
    // Every kernel argument must be bound, so the second plane stands in for missing weights; the
    // size of 0 goes with it.
    auto weights_of = [&](const Pass& pass) { return pass.weights ? pass.weights : second; };

    // Plane and destination match texel for texel, so the column pass can write the result itself;
    // both row offsets are 0 as the plane holds the whole image.
    if (destination_size) {
        columns_merge_.execute([&](CommandEncoder& encoder) {
            encoder.bind(second, weights_of(options.columns), size_of(options.columns), options.edge_mode, destination,
                         destination, options.active, out.slope, out.offset, out_mask, out.direction, out.type,
                         std::int32_t{0}, std::int32_t{0}, h);
            return CommandEncoder::Size{strips(destination->get_width()), destination->get_height(), 1};
        });
        return;
    }
    // The columns go back from the second plane into the first, whose earlier content the row pass
    // has already used up. The last argument is 1 here and 0 for the rows.
    line_.execute([&](CommandEncoder& encoder) {
        encoder.bind(second, first, w, h, weights_of(options.columns), size_of(options.columns), options.edge_mode,
                     std::int32_t{1});
        return plane_size;
    });
    // Launched over the destination's size rather than the plane's, with w and h passed along
    // because the two differ here.
    merge_.execute([&](CommandEncoder& encoder) {
        encoder.bind(first, w, h, destination, destination, options.active, out.slope, out.offset, out_mask,
                     out.direction, out.type);
        return image_size;
    });
}

} // namespace lumivant
