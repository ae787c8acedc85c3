#pragma once
// The borders of a run on a file's pixels: the decoder's interleaved 8- or 16-bit pixels into a
// float RGBA texture, and a float RGBA texture into interleaved pixels for the encoder, each by
// one kernel ("interleaved_transfer_kernels.cl") that reads or writes the host pixels where they
// lie, through a buffer made over them (CL_MEM_USE_HOST_PTR): on a device working in host memory
// (PoCL's CPU device) nothing is copied, elsewhere the driver moves the bytes. Values as the host
// conversions give them: in, each component / 255 or / 65535 with alpha 1 where there is none;
// out, x 255 or x 65535 rounded to nearest (ties to even) and saturated.
//
//   InterleavedToTexture(queue, decoded, texture, &workingSpaceCube).process();
//   ... the film ...
//   TextureToInterleaved(queue, filmed, encoderPixels).process(); // encoderPixels hold the result
#include "gpu/CubeTransform.h"
#include "gpu/Function.h"

#include <cstdint>
#include <memory>

namespace lumivant {

class MemoryHolder;
class TextureHolder;

// Interleaved pixels in host memory as a decoder gives them and an encoder takes them.
struct InterleavedPixels {
    void* data = nullptr; // the first pixel
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t row_bytes = 0; // from a row's first pixel to the next row's
    int bits = 8;                // per component: 8 or 16
    int channels = 3;            // 3, or 4 with alpha last
    bool red_first = false;      // blue first (OpenCV's order) unless set

    std::uint64_t pixel_bytes() const { return static_cast<std::uint64_t>(channels) * (bits / 8); }
    // From the first pixel's first byte to the last pixel's last.
    std::uint64_t length() const { return (height - 1) * row_bytes + width * pixel_bytes(); }
};

// The pixels into `destination`, a float RGBA texture of their size; with a cube, each colour goes
// through it in the same kernel (CubeTransform's conversion). The kernel is queued by process();
// the pixels (and `owner`, kept until the device is done with them) must stay unchanged until the
// queue has run it. Throws std::invalid_argument for pixels it does not read (other bits or
// channels, a size other than the texture's, rows shorter than a row of pixels or beyond 2 GB),
// std::runtime_error for device failures.
class InterleavedToTexture : public Function {
public:
    InterleavedToTexture(const void* command_queue, const InterleavedPixels& pixels,
                         std::shared_ptr<TextureHolder> destination, const CubeLookup* cube = nullptr,
                         std::shared_ptr<const void> owner = {}, bool wait_until_completed = false);
    ~InterleavedToTexture() override;

    void process();

private:
    InterleavedPixels pixels_;
    std::shared_ptr<TextureHolder> destination_;
    CubeLookup cube_;
    std::shared_ptr<MemoryHolder> buffer_;
};

// `source`, a float RGBA texture, into the pixels (of its size), written by one kernel; when
// process() returns the pixels hold the result. Throws as InterleavedToTexture does.
class TextureToInterleaved : public Function {
public:
    TextureToInterleaved(const void* command_queue, std::shared_ptr<TextureHolder> source,
                         const InterleavedPixels& pixels);
    ~TextureToInterleaved() override;

    void process();

private:
    std::shared_ptr<TextureHolder> source_;
    InterleavedPixels pixels_;
    std::shared_ptr<MemoryHolder> buffer_;
};

} // namespace lumivant
