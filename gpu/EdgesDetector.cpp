/*
 * Runs four passes in order: blur the source, measure edges on the blurred copy, blur the edge map
 * in place, and scale it bilinearly into the destination. Only the second pass is this kernel's
 * own; the others go through helper kernels on the same queue. The intermediate textures have the
 * source's size, so only the last pass deals with the destination's.
 */
#include "gpu/EdgesDetector.h"

#include "gpu/CommandEncoder.h"
#include "gpu/FastBlur.h"
#include "gpu/MemoryPool.h"
#include "gpu/ResampleKernel.h"
#include "gpu/TextureHolder.h"
#include "gpu/kernels/constants.h"

#include <stdexcept>

namespace lumivant {

EdgesDetector::EdgesDetector(const void* command_queue, const Options& options,
                             const std::shared_ptr<TextureHolder>& source,
                             const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                             const std::string& library_path)
    : Kernel(command_queue, "kernel_derivative_edges", source, destination, wait_until_completed, library_path),
      options_(options) {}

void EdgesDetector::process() {
    const auto source = get_source();
    const auto destination = get_destination();
    if (!source || !destination)
        throw std::runtime_error("Unable to run kernel: " + get_name() + " without source and destination");
    const void* queue = get_command_queue();
    // Less detail means a wider first blur: details 0 gives radius 16, 0.5 gives 8.5 and 1 gives
    // 1.
    const float radius = (1.0f - options_.details) * 15.0f + 1.0f;

    TextureDesc edge_desc = source->get_desc();
    edge_desc.pixel_format = TextureDesc::rgba16float;
    const auto edges = MemoryPool::instance().texture(queue, edge_desc);

    // The edges are a soft mask: both blurs may run on a reduced copy.
    FastBlur blur(queue, nullptr, nullptr, radius, 0, get_wait_completed(), get_library_path());
    blur.set_maximum_radius(FastBlur::kSoftMaximumRadius);
    TextureDesc blurred_desc;
    blurred_desc.width = source->get_width();
    blurred_desc.height = source->get_height();
    auto blurred = MemoryPool::instance().texture(queue, blurred_desc);
    blur.process(source, blurred);

    execute([&](CommandEncoder& encoder) {
        encoder.bind(blurred, edges, options_.edge_width, options_.edge_strength);
        // One item per strip of a row.
        constexpr std::uint64_t strip = LUMIVANT_EDGES_STRIP;
        // Rounded up so that a narrower last strip still gets an item: a strip of 4 would turn a
        // width of 10 into (10 + 3) / 4 = 3 items.
        return CommandEncoder::Size{(edges->get_width() + strip - 1) / strip, edges->get_height(), 1};
    });
    blurred.reset();

    blur.set_radius(options_.edge_radius);
    blur.process(edges, edges);

    ResampleKernel(queue, edges, destination, LMVT_Bilinear, get_wait_completed(), get_library_path()).process();
}

} // namespace lumivant
