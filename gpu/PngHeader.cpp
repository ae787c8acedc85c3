/*
 * Checks the first 29 bytes of a PNG and picks the IHDR fields out by their fixed offsets.
 */
#include "gpu/PngHeader.h"

#include <algorithm>
#include <array>

namespace lumivant {

namespace {

std::uint32_t be32(const std::uint8_t* p) {
    // Each byte is widened before its shift: a plain byte becomes a signed int, which a shift by
    // 24 could overflow.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

} // namespace

std::optional<PngHeader> read_png_header(std::span<const std::uint8_t> file) {
    static constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    static constexpr std::array<std::uint8_t, 4> ihdr{'I', 'H', 'D', 'R'};
    // Signature, chunk length 13, "IHDR", 13 data bytes.
    if (file.size() < 8 + 8 + 13 || !std::equal(signature.begin(), signature.end(), file.begin()) ||
        be32(file.data() + 8) != 13 || !std::equal(ihdr.begin(), ihdr.end(), file.begin() + 12)) {
        return std::nullopt;
    }
    // 8 signature, 4 length and 4 type bytes come first. Data bytes 10 and 11, compression and
    // filter method, are skipped.
    const std::uint8_t* data = file.data() + 16;
    PngHeader header{be32(data), be32(data + 4), data[8], data[9], data[12]};
    if (header.width == 0 || header.height == 0) {
        return std::nullopt;
    }
    return header;
}

} // namespace lumivant
