#pragma once
// How much a decoder may allocate for one image. The pixel limit alone lets a small file through
// whose pixels need gigabytes (20,000 × 20,000 RGBA samples of 16 bits are 3.2 GB), so the bytes
// a decode will hold are checked too, against what this process can still be given: the
// machine's memory, or less under an address-space limit (setrlimit) or a control group's limit.
//
//   if (const Error e = checkDecodedBytes(width, height, 6, path)) return std::unexpected(e);
#include "gpu/Error.h"

#include <cstdint>
#include <string>

namespace lumivant {

// The most pixels a raster file may declare: 500 million. The largest single frames cameras
// write today are pixel-shift composites of about 400 MP (23,296 × 17,472); stitched panoramas
// of 50,000 × 10,000 also fit. Decoded as 16-bit BGR such an image takes 3 GB, and the film
// pipeline's float RGBA copies several times that, so a file claiming more (the 30,000 ×
// 30,000 of a few-hundred-byte decompression bomb is 900 MP) is refused unread.
inline constexpr std::uint64_t kMaxRasterPixels = 500'000'000;

// The bytes one decoded image may take: half of what the process can still be given, so that the
// copies made after decoding (conversions, the pipeline's own) have room too.
std::uint64_t decodeBudgetBytes();

// Error 300 naming the size when the `width` × `height` pixels a file declares exceed
// kMaxRasterPixels, or the `heldBytes` its decode will hold at once exceed decodeBudgetBytes();
// `what` (a path) ends the message.
Error checkDecodeSize(std::uint64_t width, std::uint64_t height, std::uint64_t heldBytes, const std::string& what);

// checkDecodeSize for a decode that holds every pixel once, `bytesPerPixel` bytes each.
Error checkDecodedBytes(std::uint64_t width, std::uint64_t height, std::uint64_t bytesPerPixel,
                        const std::string& what);

} // namespace lumivant
