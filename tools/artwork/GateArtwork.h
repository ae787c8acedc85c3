#pragma once
// Gate frames and perforation strips, drawn as PNG files. Every image is a pure function of its
// format, layer and take number, so the build always makes the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumivant::artwork {

// Shape layers 0-2 (Neat Normal, Neat Sharp, Neat Rounded): an opaque black frame around a
// transparent window near the format's geometry; takes differ by a few pixels at the edges.
std::vector<std::uint8_t> draw_gate_frame(std::size_t format, std::size_t shape, std::size_t take);

// The OFF shape: a frame-sized image that is transparent everywhere.
std::vector<std::uint8_t> draw_empty_frame(std::size_t format);

// A perforation strip: transparent, with opaque near-black (negative) or near-white (positive)
// perforation holes; the last column is always transparent.
std::vector<std::uint8_t> draw_perforation_strip(std::size_t format, bool positive, std::size_t take);

} // namespace lumivant::artwork
