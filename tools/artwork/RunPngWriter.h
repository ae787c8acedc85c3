#pragma once
// A PNG writer for large RGBA images made of long runs of equal pixels (gate frames and perforation
// strips: black borders, transparent windows, a few anti-aliased edge pixels per row).
//
// zlib scans every byte (about 150 ms for one 4096 x 2254 frame); this writer makes deflate tokens
// straight from the runs (a run is one literal pixel and distance-4 matches), and updates the
// Adler-32 checksum of a run in closed form, so the cost follows the number of runs, not of bytes.
// The output is a standard PNG: colour type 6, bit depth 8, not interlaced, one deflate block with
// Huffman codes fitted to the image.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace lumivant::artwork {

// Pixels packed as r | g << 8 | b << 16 | a << 24.
constexpr std::uint32_t rgba(unsigned r, unsigned g, unsigned b, unsigned a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

struct PixelRun {
    std::uint32_t pixel;
    std::uint32_t count;
};

// Appends runs for `pixels`, merging equal neighbours (and with the last run already in `runs`).
void append_runs(std::vector<PixelRun>& runs, std::span<const std::uint32_t> pixels);
void append_run(std::vector<PixelRun>& runs, std::uint32_t pixel, std::uint32_t count);

class RunPngWriter {
public:
    // `xmp` goes into an iTXt chunk; a pHYs chunk of 300 pixels per inch is written too.
    RunPngWriter(std::uint32_t width, std::uint32_t height, std::string_view xmp);

    // One row, its runs covering exactly `width` pixels. Rows come top to bottom.
    void add_row(std::span<const PixelRun> runs);

    // The whole file; call after the last row.
    std::vector<std::uint8_t> finish();

private:
    void put_bits(std::uint32_t value, unsigned count); // LSB first
    void put_literal(unsigned byte);
    void put_match(unsigned length, unsigned distance);
    void write_block();
    void adler_bytes(const std::uint8_t* data, std::size_t size);
    void adler_repeat(std::uint32_t pixel, std::uint64_t repeats);

    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t rows_ = 0;
    std::vector<std::uint8_t> file_;
    std::size_t idat_start_ = 0;
    std::uint64_t bit_buffer_ = 0;
    unsigned bit_count_ = 0;
    std::uint64_t adler_a_ = 1;
    std::uint64_t adler_b_ = 0;
    // Literal bytes, and matches marked by kMatch with the length in bits 8-16 and the distance below.
    static constexpr std::uint32_t kMatch = 0x80000000U;
    std::vector<std::uint32_t> tokens_;
};

// A complete 8-bit RGB PNG (colour type 2) of `rgb` rows packed without padding, through zlib.
// Rows use the Sub filter, which suits the smooth marks on black of the damage images.
std::vector<std::uint8_t> encode_rgb_png(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgb);

} // namespace lumivant::artwork
