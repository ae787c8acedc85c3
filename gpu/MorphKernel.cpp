/*
 * Runs a line filter along rows and then along columns, repeated as often as asked, with a pooled
 * texture between the two passes. process() drives the loop and sends each input through the
 * virtual pass_input(), where a subclass can convert what a pass reads, before pass() encodes one
 * direction. Dilation and erosion differ only in the kernel name.
 */
#include "gpu/MorphKernel.h"

#include "gpu/CommandEncoder.h"
#include "gpu/MemoryPool.h"
#include "gpu/TextureHolder.h"

#include <armadillo>

namespace lumivant {

MorphKernel::MorphKernel(const void* command_queue, const std::string& kernel_name,
                         const std::shared_ptr<TextureHolder>& source,
                         const std::shared_ptr<TextureHolder>& destination, std::uint64_t size,
                         std::uint64_t iterations, bool wait_until_completed, const std::string& library_path)
    : Kernel(command_queue, kernel_name, source, destination, wait_until_completed, library_path), size_(size),
      iterations_(iterations) {}

// The grid is the size of the texture written, and (dx, dy) is the step between samples: with
// size_ 2, (1, 0) reads five texels along a row and (0, 1) five along a column.
void MorphKernel::pass(const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to,
                       std::int32_t dx, std::int32_t dy) {
    execute([&](CommandEncoder& encoder) {
        const arma::Col<std::int32_t> step{dx, dy};
        encoder.bind(from, to, static_cast<std::int32_t>(size_), step);
        return CommandEncoder::Size{to->get_width(), to->get_height(), 1};
    });
}

void MorphKernel::process() {
    const auto destination = get_destination();
    std::shared_ptr<TextureHolder> input = get_source();
    // Zero iterations encode nothing, so the destination keeps its contents rather than receiving
    // a copy of the source.
    if (!input || !destination || iterations_ == 0)
        return;
    TextureDesc desc = destination->get_desc();
    desc.pixel_format = TextureDesc::rgba16float;
    desc.mem_flags = 8;
    // Keeps the passes apart: from the second iteration on the destination is also the input, and
    // without this texture a pass would read what it is writing.
    const auto temporary = MemoryPool::instance().texture(get_command_queue(), desc);
    for (std::uint64_t i = 0; i < iterations_; ++i) {
        pass(pass_input(input), temporary, 1, 0);
        pass(pass_input(temporary), destination, 0, 1);
        // Repeats widen the reach: a maximum of size 2 run three times covers six texels to each
        // side.
        input = destination;
    }
}

std::shared_ptr<TextureHolder> MorphKernel::pass_input(const std::shared_ptr<TextureHolder>& input) { return input; }

DilateKernel::DilateKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                           const std::shared_ptr<TextureHolder>& destination, std::uint64_t size,
                           std::uint64_t iterations, bool wait_until_completed, const std::string& library_path)
    : MorphKernel(command_queue, "kernel_dilate", source, destination, size, iterations, wait_until_completed,
                  library_path) {}

ErodeKernel::ErodeKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                         const std::shared_ptr<TextureHolder>& destination, std::uint64_t size,
                         std::uint64_t iterations, bool wait_until_completed, const std::string& library_path)
    : MorphKernel(command_queue, "kernel_erode", source, destination, size, iterations, wait_until_completed,
                  library_path) {}

SaturationAverage::SaturationAverage(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                                     const std::shared_ptr<TextureHolder>& destination, std::uint64_t size,
                                     std::uint64_t iterations, bool wait_until_completed,
                                     const std::string& library_path)
    : MorphKernel(command_queue, "kernel_saturation_average", source, destination, size, iterations,
                  wait_until_completed, library_path),
      to_lab_(command_queue, "kernel_saturation_lab", wait_until_completed, library_path) {}

std::shared_ptr<TextureHolder> SaturationAverage::pass_input(const std::shared_ptr<TextureHolder>& input) {
    TextureDesc desc = input->get_desc();
    // a* and b* can be negative and L* goes up to 100, which a normalized input format could not
    // hold.
    desc.pixel_format = TextureDesc::rgba32float;
    desc.mem_flags = 8;
    auto lab = MemoryPool::instance().texture(get_command_queue(), desc);
    to_lab_.execute([&](CommandEncoder& encoder) {
        encoder.bind(input, lab);
        return CommandEncoder::Size{lab->get_width(), lab->get_height(), 1};
    });
    return lab;
}

} // namespace lumivant
