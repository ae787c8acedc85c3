/*
 * Extracts the bright light of an image and shapes it in the destination through a chain of GPU
 * passes. The emitter thresholds the source, has FilmBloomInverseMask build a blurred negative of
 * that result in a pooled texture, then blurs, brightens and masks the emission in place. The
 * order matters because each pass overwrites what the previous one left in the destination.
 */
#include "processor/FilmBloomEmitterKernel.h"

#include "gpu/CommandEncoder.h"
#include "gpu/FastBlur.h"
#include "gpu/MemoryPool.h"
#include "gpu/TextureHolder.h"

#include <cstdint>

namespace lumivant {

FilmBloomInverseMask::FilmBloomInverseMask(const void* command_queue, float radius,
                                           std::shared_ptr<TextureHolder> source,
                                           std::shared_ptr<TextureHolder> destination, bool wait,
                                           const std::string& library_path)
    : Kernel(command_queue, "kernel_glowReveresedEdges", std::move(source), std::move(destination), wait, library_path),
      radius_(radius) {}

// The radius is not bound here: it belongs to the blur that process() runs after the inversion.
void FilmBloomInverseMask::setup(CommandEncoder& encoder) { encoder.bind(static_cast<std::uint32_t>(1)); }

void FilmBloomInverseMask::process() {
    const auto destination = get_destination();
    if (!get_source() || !destination) return;
    Kernel::process();
    // Blurs the inverted image in place, so the destination ends up holding only the softened
    // mask.
    FastBlur blur(get_command_queue(), destination, destination, radius_, get_wait_completed(), get_library_path());
    blur.set_maximum_radius(FastBlur::kSoftMaximumRadius); // a soft mask
    blur.process();
}

FilmBloomEmitterKernel::FilmBloomEmitterKernel(const void* command_queue, const Options& options,
                                               std::shared_ptr<TextureHolder> source,
                                               std::shared_ptr<TextureHolder> destination, bool wait,
                                               const std::string& library_path)
    : Kernel(command_queue, "kernel_glowUpperThreshold", std::move(source), std::move(destination), wait, library_path),
      options_(options), brightness_(command_queue, "kernel_glowBrightness", wait, library_path),
      blend_inverse_(command_queue, "kernel_glowBlendInverseMask", wait, library_path) {}

void FilmBloomEmitterKernel::setup(CommandEncoder& encoder) { encoder.bind(options_.upper, options_.falloff); }

void FilmBloomEmitterKernel::process() {
    const auto source = get_source();
    const auto destination = get_destination();
    if (!source || !destination) return;
    const void* queue = get_command_queue();
    const bool wait = get_wait_completed();
    const std::string& path = get_library_path();
    const auto inverse = MemoryPool::instance().texture(queue, source->get_desc());

    Kernel::process();
    // The mask must be taken between the threshold pass and the blur below: it needs the sharp
    // emission, which the blur then overwrites.
    FilmBloomInverseMask(queue, options_.inverse_radius, destination, inverse, wait, path).process();
    FastBlur blur(queue, destination, destination, options_.blur_radius, wait, path);
    blur.set_maximum_radius(FastBlur::kSoftMaximumRadius); // the emission is read only through the glow's blur
    blur.process();
    const CommandEncoder::Size size{destination->get_width(), destination->get_height(), 1};
    brightness_.execute([&](CommandEncoder& encoder) {
        // The factor converts the setting to stops: a brightness of 0.4 becomes 1 stop, which
        // doubles the light.
        encoder.bind(destination, destination, options_.brightness * 2.5f);
        return size;
    });
    // Runs last, so the mask weakens the emission after it has been spread and brightened.
    blend_inverse_.execute([&](CommandEncoder& encoder) {
        encoder.bind(destination, destination, inverse);
        return size;
    });
}

} // namespace lumivant
