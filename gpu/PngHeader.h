#pragma once
// The pixel size of a PNG file from its header, without decoding it.
#include <cstdint>
#include <optional>
#include <span>

namespace lumivant {

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bit_depth = 0;
    std::uint8_t colour_type = 0;
    std::uint8_t interlace = 0;
};

// The IHDR fields of a PNG file; empty when the bytes do not start with a PNG signature and a
// well-formed header chunk of non-zero size.
std::optional<PngHeader> read_png_header(std::span<const std::uint8_t> file);

} // namespace lumivant
