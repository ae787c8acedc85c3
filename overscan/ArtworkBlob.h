#pragma once
// The layout of an embedded artwork blob, written by the artwork generator (tools/artwork) at build
// time and read by the embedded image sets. Little-endian:
//   8 bytes   magic "LVARTWK1"
//   u32       number of sets S
//   S x u32   number of images of each set
//   per image, set by set: u64 offset of its PNG file from the blob start, u64 its length
//   the PNG files
// Sets with identical content may point at the same bytes.
#include <array>
#include <cstdint>

namespace lumivant::artwork_blob {

inline constexpr std::array<char, 8> kMagic{'L', 'V', 'A', 'R', 'T', 'W', 'K', '1'};

} // namespace lumivant::artwork_blob
