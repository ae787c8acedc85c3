/*
 * Splits an image's height into bands and joins the separately encoded bands into one JPEG without
 * decoding them. planJpegBands picks the band height; joinJpegBands then takes that same height,
 * has layoutOf walk each band's segments to find its headers and data, and checks that the bands
 * agree. Only the headers are copied and patched; the entropy-coded data is passed on as spans
 * into the callers' buffers.
 */
#include "imaging/JpegBands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>

namespace lumivant {

namespace {

constexpr unsigned char kMarker = 0xFF;
constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kStartOfScan = 0xDA;
constexpr unsigned char kRestartInterval = 0xDD;
constexpr unsigned char kBaselineFrame = 0xC0;
constexpr unsigned char kExtendedFrame = 0xC1;
constexpr int kLargestInterval = 0xFFFF;

// Reads two bytes without a bounds check, so callers make sure that `at + 1` is inside: 0x17 0x70
// gives 6000.
int bigEndian16(std::span<const unsigned char> bytes, std::size_t at) { return bytes[at] << 8 | bytes[at + 1]; }

void putBigEndian16(unsigned char* at, int value) {
    at[0] = static_cast<unsigned char>(value >> 8);
    at[1] = static_cast<unsigned char>(value & 0xFF);
}

// Rounds up for positive operands: 4000 rows in bands of 256 make 16.
int ceilDiv(int a, int b) { return (a + b - 1) / b; }

// Where a band's pieces lie: its frame header, its scan header and the entropy-coded data after it.
struct BandLayout {
    // Zero means no frame header yet: a segment starts at offset 2 at the earliest, after the
    // start marker.
    std::size_t frameAt = 0;
    std::size_t scanAt = 0;
    std::size_t dataAt = 0;
    std::size_t dataEnd = 0;
    int width = 0;
    int height = 0;
    int mcuWidth = 0;
    int mcuHeight = 0;
};

// Walks the segments from the start marker to the first scan header. What lies between that header
// and the closing end marker counts as the band's data.
std::expected<BandLayout, std::string> layoutOf(std::span<const unsigned char> bytes) {
    const std::size_t size = bytes.size();
    if (size < 4 || bytes[0] != kMarker || bytes[1] != kStartOfImage || bytes[size - 2] != kMarker ||
        bytes[size - 1] != kEndOfImage) {
        return std::unexpected("not a whole JPEG file");
    }
    BandLayout layout;
    std::size_t at = 2;
    while (true) {
        if (at + 4 > size || bytes[at] != kMarker) return std::unexpected("a segment runs past the end");
        const unsigned char marker = bytes[at + 1];
        // The length field counts its own two bytes but not the two marker bytes before it.
        const std::size_t end = at + 2 + static_cast<std::size_t>(bigEndian16(bytes, at + 2));
        if (end > size - 2) return std::unexpected("a segment runs past the end");
        // The joined file sets its own interval and numbers its own markers, which a band's would
        // upset.
        if (marker == kRestartInterval) return std::unexpected("it has restart markers of its own");
        if (marker == kBaselineFrame || marker == kExtendedFrame) {
            const std::size_t components = at + 9 < end ? bytes[at + 9] : 0;
            // Three bytes a component follow the count: with three components the segment must
            // reach at + 19.
            if (components == 0 || at + 10 + 3 * components > end) return std::unexpected("a damaged frame header");
            layout.frameAt = at;
            layout.height = bigEndian16(bytes, at + 5);
            layout.width = bigEndian16(bytes, at + 7);
            int horizontal = 1, vertical = 1;
            for (std::size_t c = 0; c < components; ++c) {
                // The high four bits are the horizontal factor and the low four the vertical. The
                // largest of each sets the MCU: 0x22 gives 16 x 16 pixels.
                const unsigned char sampling = bytes[at + 11 + 3 * c];
                horizontal = std::max(horizontal, sampling >> 4);
                vertical = std::max(vertical, sampling & 0x0F);
            }
            layout.mcuWidth = 8 * horizontal;
            layout.mcuHeight = 8 * vertical;
        } else if (marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // 0xC4, 0xC8 and 0xCC lie in this range but are not frame headers, so they are passed
            // over.
            return std::unexpected("not a baseline file");
        }
        if (marker == kStartOfScan) {
            if (layout.frameAt == 0) return std::unexpected("a scan before its frame header");
            layout.scanAt = at;
            layout.dataAt = end;
            layout.dataEnd = size - 2;
            return layout;
        }
        at = end;
    }
}

} // namespace

// For 6000 x 4000 on 8 threads with 16 x 16 MCUs: 4000 / 16 is 250 rows, rounded up to 256, which
// makes 16 bands. An empty image gives a plan of no bands.
JpegBandPlan planJpegBands(int width, int height, int threads, int mcuWidth, int mcuHeight) {
    if (width <= 0 || height <= 0) return {};
    const int leastRows = ceilDiv(kJpegMinBandRows, mcuHeight) * mcuHeight;
    if (height < 2 * leastRows) return {height, 1};
    int rows = ceilDiv(ceilDiv(height, 2 * std::max(1, threads)), mcuHeight) * mcuHeight;
    rows = std::max(rows, leastRows);
    // A restart interval counts MCUs in 16 bits.
    const int mcusPerRow = ceilDiv(width, mcuWidth);
    // Applied last, so it wins over the least height. At 65500 pixels wide a row has 4094 MCUs, 16
    // such rows fit, and a band is at most 256 rows. One MCU row is kept even when it alone
    // exceeds the limit.
    rows = std::min(rows, std::max(1, kLargestInterval / mcusPerRow) * mcuHeight);
    return {rows, ceilDiv(height, rows)};
}

std::size_t JoinedJpeg::size() const {
    std::size_t bytes = 0;
    // The head is itself the first piece of a joined file, so it is not added separately.
    for (const auto piece : pieces)
        bytes += piece.size();
    return bytes;
}

std::expected<JoinedJpeg, std::string> joinJpegBands(const std::vector<std::span<const unsigned char>>& bands,
                                                     int bandRows) {
    if (bands.empty()) return std::unexpected("no band");
    JoinedJpeg joined;
    // A single band is passed on unparsed, with `head` left empty.
    if (bands.size() == 1) {
        joined.pieces.push_back(bands.front());
        return joined;
    }
    std::vector<BandLayout> layouts;
    layouts.reserve(bands.size());
    int height = 0;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        auto layout = layoutOf(bands[i]);
        if (!layout) return std::unexpected(fmt::format("band {}: {}", i, layout.error()));
        // The first band is compared with itself and so passes; the later ones are held against
        // it.
        const BandLayout& first = layouts.empty() ? *layout : layouts.front();
        if (layout->width != first.width || layout->mcuWidth != first.mcuWidth ||
            layout->mcuHeight != first.mcuHeight) {
            return std::unexpected(fmt::format("band {} is not laid out as the first", i));
        }
        const bool last = i + 1 == bands.size();
        // The last band may be shorter: 4000 rows in bands of 256 end with one of 160.
        if (last ? layout->height > bandRows : layout->height != bandRows) {
            return std::unexpected(fmt::format("band {} is {} rows high, not {}", i, layout->height, bandRows));
        }
        height += layout->height;
        layouts.push_back(*layout);
    }
    const BandLayout& first = layouts.front();
    // Restart markers fall after a count of MCUs, so a band edge inside an MCU row could not be
    // expressed.
    if (bandRows % first.mcuHeight != 0) {
        return std::unexpected(fmt::format("{} rows are no whole number of {}-row MCUs", bandRows, first.mcuHeight));
    }
    if (height > kJpegMaxSide) return std::unexpected(fmt::format("{} rows are more than a JPEG holds", height));
    // MCUs in a full band: 375 across by 16 down is 6000. A shorter last band simply ends before
    // the interval is used up.
    const int interval = ceilDiv(first.width, first.mcuWidth) * (bandRows / first.mcuHeight);
    if (interval > kLargestInterval) return std::unexpected(fmt::format("{} MCUs a band are too many", interval));

    // The first band's headers, its frame with the whole height, a restart interval of one band.
    const auto head = bands.front();
    joined.head.assign(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(first.scanAt));
    // The height follows the marker, the length and the one-byte sample precision, hence the
    // offset of 5.
    putBigEndian16(joined.head.data() + first.frameAt + 5, height);
    const unsigned char restart[6] = {kMarker,
                                      kRestartInterval,
                                      0,
                                      4,
                                      static_cast<unsigned char>(interval >> 8),
                                      static_cast<unsigned char>(interval & 0xFF)};
    // The interval has to be defined before the scan it governs, so it goes between the copied
    // tables and the scan header.
    joined.head.insert(joined.head.end(), std::begin(restart), std::end(restart));
    joined.head.insert(joined.head.end(), head.begin() + static_cast<std::ptrdiff_t>(first.scanAt),
                       head.begin() + static_cast<std::ptrdiff_t>(first.dataAt));
    // Static, as the returned pieces point at these bytes after the function ends.
    static constexpr unsigned char kRestarts[8][2] = {{kMarker, 0xD0}, {kMarker, 0xD1}, {kMarker, 0xD2},
                                                      {kMarker, 0xD3}, {kMarker, 0xD4}, {kMarker, 0xD5},
                                                      {kMarker, 0xD6}, {kMarker, 0xD7}};
    static constexpr unsigned char kEnd[2] = {kMarker, kEndOfImage};
    // Taken only once `head` is complete, since growing it further could move its bytes from under
    // the span.
    joined.pieces.push_back(joined.head);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        // Marker numbers run from 0 to 7 and wrap: band 1 follows 0xD0, band 8 follows 0xD7 and
        // band 9 follows 0xD0 again.
        if (i > 0) joined.pieces.push_back(kRestarts[(i - 1) % 8]);
        joined.pieces.push_back(bands[i].subspan(layouts[i].dataAt, layouts[i].dataEnd - layouts[i].dataAt));
    }
    // Each band's own end marker was left out of its data, so the file gets a single one here.
    joined.pieces.push_back(kEnd);
    return joined;
}

} // namespace lumivant
