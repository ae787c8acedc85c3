#pragma once
// The SHA-256 compression function (FIPS 180-4) over one 64-byte block. Qt and OpenSSL offer
// whole digests only; the catalog's identifiers drive this block function themselves (initial
// values, padding and the hex text are the caller's).
//
//   std::array<std::uint32_t, 8> state = {0x6a09e667, ...};
//   sha256Transform(state, std::span<const std::uint8_t, 64>(data, 64));
#include <cstdint>
#include <span>

namespace lumivant {

// Mixes the block (sixteen big-endian words) into the eight state words in place. Reentrant.
void sha256Transform(std::span<std::uint32_t, 8> state, std::span<const std::uint8_t, 64> block);

} // namespace lumivant
