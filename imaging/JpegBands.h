#pragma once
// A large JPEG encoded on several threads. A 24 MP export spends a tenth of a second in the
// encoder on one core; here the image is cut into bands of whole MCU rows, each band is encoded
// alone as a complete baseline file (same settings, so the same quantisation and standard Huffman
// tables), and the bands are joined into one file with a restart interval of one band: restart
// markers reset the DC predictions, so each band's entropy-coded data stands as it was written.
// The joined file decodes to the very pixels a single encode of the whole image gives (the
// encoder's 4:2:0 downsampling never reads across a band edge, as bands hold whole MCU rows).
//
//   const JpegBandPlan plan = planJpegBands(width, height, parallel_loop_threads());
//   ... encode rows [i * plan.rows, min(height, (i + 1) * plan.rows)) as band i ...
//   auto file = joinJpegBands(bands, plan.rows);   // then each of file->pieces written in order
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace lumivant {

// The largest side the JPEG library writes.
inline constexpr int kJpegMaxSide = 65500;

struct JpegBandPlan {
    int rows = 0;  // rows of every band but the last (a multiple of the MCU height)
    int count = 0; // bands
    bool operator==(const JpegBandPlan&) const = default;
};

// Bands for a width x height image whose MCUs are `mcuWidth` x `mcuHeight` pixels, on `threads`
// threads: two bands a thread, none under kJpegMinBandRows rows (a small image is one band, so its
// file is exactly the single encode's), and no restart interval above what a marker can hold.
inline constexpr int kJpegMinBandRows = 128;
JpegBandPlan planJpegBands(int width, int height, int threads, int mcuWidth = 16, int mcuHeight = 16);

// The joined file as pieces to write in order: its own headers, then spans of the bands' bytes
// and restart markers. The spans point into `head` and the bands, which must outlive them.
struct JoinedJpeg {
    std::vector<unsigned char> head;
    std::vector<std::span<const unsigned char>> pieces;
    JoinedJpeg() = default;
    JoinedJpeg(const JoinedJpeg&) = delete; // a copy's first piece would point into this head
    JoinedJpeg(JoinedJpeg&&) = default;
    std::size_t size() const;
};

// Joins whole baseline files, each a band of consecutive rows of one image, every band but the last
// `bandRows` high, into one file: the first band's headers with the whole height and a restart
// marker segment, each band's entropy-coded data, and a restart marker between two bands. One band
// is the file as it is. An error names what is wrong when a band is no such file, the bands differ
// in width, a band but the last is not `bandRows` high or `bandRows` is not a whole number of MCU
// rows.
std::expected<JoinedJpeg, std::string> joinJpegBands(const std::vector<std::span<const unsigned char>>& bands,
                                                     int bandRows);

} // namespace lumivant
