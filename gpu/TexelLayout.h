#pragma once
// The texels of a texture in buffer storage: 16 bytes each, four 32-bit words, whatever the pixel
// format (kernels then read plain float4s; see gpu/kernels/texture.h). 32-bit floats and integers
// are stored as they are, half floats widened to floats, 8- and 16-bit integers to 32 bits. The
// host sees the pixel format's own bytes: these conversions run at upload and read-back.
#include "gpu/TextureDesc.h"

#include <cstdint>
#include <vector>

namespace lumivant::texel_layout {

inline constexpr std::uint64_t kTexelBytes = 16;

// True when the stored words are the host bytes (rgba32float, rgba32uint).
bool stored_as_host_bytes(TextureDesc::PixelFormat format);

// The stored words of `components` components given in the format's host bytes.
std::vector<std::uint32_t> widen(const void* host, TextureDesc::PixelFormat format, std::uint64_t components);
// The format's host bytes of stored words (half floats rounded to nearest, ties to even).
void narrow(const std::vector<std::uint32_t>& words, TextureDesc::PixelFormat format, void* host);

// IEEE half-float bits and floats.
float half_to_float(std::uint16_t half);
std::uint16_t float_to_half(float value);

} // namespace lumivant::texel_layout
