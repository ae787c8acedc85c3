/*
 * Builds PNG files in memory. The run path takes each row as runs of equal RGBA pixels and never
 * expands a run: the constructor writes the leading chunks and leaves IDAT open, add_row turns
 * runs into literal and match tokens while updating the checksum, and finish encodes the tokens as
 * one deflate block and closes the file. Call add_row exactly once per row, top to bottom, and
 * finish once at the end, since it moves the file out. The second path takes a plain RGB buffer
 * and leaves compression to zlib; both share the chunk helpers.
 */
#include "RunPngWriter.h"

#include <zlib.h>

#include <algorithm>
#include <queue>
#include <stdexcept>

namespace lumivant::artwork {

namespace {

// Modulus of Adler-32, the largest prime below 2^16, so both sums fit the 16-bit halves that
// finish packs together.
constexpr std::uint64_t kAdlerBase = 65521;

void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// Opens a chunk: length placeholder and type. Returns the position of the length field.
std::size_t begin_chunk(std::vector<std::uint8_t>& out, const char (&type)[5]) {
    const std::size_t at = out.size();
    put_u32_be(out, 0);
    out.insert(out.end(), type, type + 4);
    return at;
}

// Closes the chunk opened at `at`, which must be the last thing in the file. The position is an
// index, so it stays valid when the vector reallocates.
void end_chunk(std::vector<std::uint8_t>& out, std::size_t at) {
    // The 8 bytes taken off are the length field and the type. For IHDR this leaves 13.
    const std::size_t data_size = out.size() - at - 8;
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(data_size >> (24 - 8 * i));
    }
    // The CRC covers type and data but not the length field, hence the start at `at + 4` and the 4
    // extra bytes.
    const auto crc = crc32(0L, out.data() + at + 4, static_cast<uInt>(data_size + 4));
    put_u32_be(out, static_cast<std::uint32_t>(crc));
}

constexpr std::uint8_t png_colour_rgb = 2;
constexpr std::uint8_t png_colour_rgba = 6;

// The signature and header of an 8-bit PNG of `colour_type`: deflate, adaptive filters, no interlace.
std::vector<std::uint8_t> png_start(std::uint32_t width, std::uint32_t height, std::uint8_t colour_type) {
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    std::vector<std::uint8_t> file(std::begin(signature), std::end(signature));
    const auto at = begin_chunk(file, "IHDR");
    put_u32_be(file, width);
    put_u32_be(file, height);
    file.insert(file.end(), {8, colour_type, 0, 0, 0});
    end_chunk(file, at);
    return file;
}

// Deflate sends Huffman codes from their top bit, while put_bits sends the lowest bit first, so
// codes are mirrored beforehand: 110 of length 3 becomes 011.
std::uint32_t reverse_bits(std::uint32_t code, unsigned length) {
    std::uint32_t reversed = 0;
    for (unsigned i = 0; i < length; ++i) {
        reversed = (reversed << 1) | ((code >> i) & 1U);
    }
    return reversed;
}

// Length code of a match length 3..258: symbol, extra bit count, extra value.
struct LengthCode {
    unsigned symbol;
    unsigned extra_bits;
    unsigned extra;
};
LengthCode length_code(unsigned length) {
    static constexpr unsigned base[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr unsigned extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    // Searches down from the largest base, so 258 gets its own symbol 285 without extra bits
    // instead of 284 with extra 31. A length of 100 stops at base 99: symbol 279, 4 extra bits,
    // value 1. Lengths below 3 would run off the start of the table.
    unsigned i = 28;
    while (base[i] > length) {
        --i;
    }
    return {257 + i, extra[i], length - base[i]};
}

} // namespace

// Merges with the last run if the pixel is equal, so callers may add pixels one at a time. Empty
// runs are dropped because add_row writes a run's first pixel unconditionally and then uses count
// - 1.
void append_run(std::vector<PixelRun>& runs, std::uint32_t pixel, std::uint32_t count) {
    if (count == 0) {
        return;
    }
    if (!runs.empty() && runs.back().pixel == pixel) {
        runs.back().count += count;
    } else {
        runs.push_back({pixel, count});
    }
}

// Finds each stretch of equal pixels and hands it to append_run, so the first stretch can still
// join a run already in the list.
void append_runs(std::vector<PixelRun>& runs, std::span<const std::uint32_t> pixels) {
    std::size_t i = 0;
    while (i < pixels.size()) {
        std::size_t j = i + 1;
        while (j < pixels.size() && pixels[j] == pixels[i]) {
            ++j;
        }
        append_run(runs, pixels[i], static_cast<std::uint32_t>(j - i));
        i = j;
    }
}

RunPngWriter::RunPngWriter(std::uint32_t width, std::uint32_t height, std::string_view xmp)
    : width_(width), height_(height) {
    file_ = png_start(width, height, png_colour_rgba);

    auto at = begin_chunk(file_, "pHYs");
    put_u32_be(file_, 11811); // 300 pixels per inch
    put_u32_be(file_, 11811);
    file_.push_back(1); // unit: metre
    end_chunk(file_, at);

    at = begin_chunk(file_, "iTXt");
    static constexpr std::string_view keyword = "XML:com.adobe.xmp";
    file_.insert(file_.end(), keyword.begin(), keyword.end());
    file_.insert(file_.end(), {0, 0, 0, 0, 0}); // terminator, uncompressed, method, no language, no key
    file_.insert(file_.end(), xmp.begin(), xmp.end());
    end_chunk(file_, at);

    // The data size is unknown until finish, which patches the length here. No other chunk may be
    // written before then.
    idat_start_ = begin_chunk(file_, "IDAT");
    file_.push_back(0x78); // zlib header: deflate, 32 KiB window, no dictionary
    // Also makes the header valid: zlib wants the two bytes, read as a big-endian number, to
    // divide by 31, and 0x7801 = 30721 = 31 * 991.
    file_.push_back(0x01);
}

// Appends the low `count` bits of `value`, lowest first. Higher bits of `value` must be zero or
// they would spoil what follows. At most 7 bits wait between calls, so the 64-bit buffer has ample
// room.
void RunPngWriter::put_bits(std::uint32_t value, unsigned count) {
    bit_buffer_ |= static_cast<std::uint64_t>(value) << bit_count_;
    bit_count_ += count;
    while (bit_count_ >= 8) {
        file_.push_back(static_cast<std::uint8_t>(bit_buffer_));
        bit_buffer_ >>= 8;
        bit_count_ -= 8;
    }
}

// Tokens are held back, not encoded at once, because the Huffman codes depend on the symbol counts
// of the whole image. A literal is its plain byte value.
void RunPngWriter::put_literal(unsigned byte) {
    tokens_.push_back(byte);
}

// Packs the distance into bits 0-7 and the length into bits 8-16; write_block unpacks them with
// the same masks.
void RunPngWriter::put_match(unsigned length, unsigned distance) {
    tokens_.push_back(kMatch | (length << 8) | distance);
}

void RunPngWriter::adler_bytes(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        adler_a_ = (adler_a_ + data[i]) % kAdlerBase;
        adler_b_ = (adler_b_ + adler_a_) % kAdlerBase;
    }
}

// Adler-32 over `repeats` copies of the four bytes of `pixel`, in closed form:
// per copy a += S and b += 4a + T, with S the byte sum and T = 4 p0 + 3 p1 + 2 p2 + p3.
void RunPngWriter::adler_repeat(std::uint32_t pixel, std::uint64_t repeats) {
    const std::uint64_t p0 = pixel & 0xff, p1 = (pixel >> 8) & 0xff, p2 = (pixel >> 16) & 0xff,
                        p3 = pixel >> 24;
    const std::uint64_t s = p0 + p1 + p2 + p3;
    const std::uint64_t t = 4 * p0 + 3 * p1 + 2 * p2 + p3;
    const std::uint64_t k = repeats % kAdlerBase;
    // The a sum grows by S per copy, so b gains 4S times 0 + 1 + ... + (repeats - 1). The halving
    // must come before the reduction, so this uses the full `repeats`, not k.
    const std::uint64_t pairs = (repeats * (repeats - 1) / 2) % kAdlerBase; // repeats < 2^32
    // b goes first because it needs a as it was before the copies. With a = 1, b = 0, bytes 1, 0,
    // 0, 0 and two copies, b = 8 + 4 + 8 = 20 and a = 3, the same as adding byte by byte.
    adler_b_ = (adler_b_ + 4 * k % kAdlerBase * adler_a_ + 4 * s % kAdlerBase * pairs + k * t) % kAdlerBase;
    adler_a_ = (adler_a_ + k * s) % kAdlerBase;
}

void RunPngWriter::add_row(std::span<const PixelRun> runs) {
    std::uint64_t covered = 0;
    for (const auto& run : runs) {
        covered += run.count;
    }
    // Checked before anything changes, so a rejected row leaves the writer as it was.
    if (covered != width_ || rows_ >= height_) {
        throw std::logic_error("RunPngWriter: row does not match the image size");
    }
    ++rows_;

    // Rows are left unfiltered so that a run stays a plain repetition of four bytes. The filter
    // byte is part of the uncompressed stream and therefore of the checksum.
    static constexpr std::uint8_t filter_none = 0;
    put_literal(filter_none);
    adler_bytes(&filter_none, 1);

    for (const auto& run : runs) {
        std::uint8_t bytes[4];
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<std::uint8_t>(run.pixel >> (8 * i));
            put_literal(bytes[i]);
        }
        adler_bytes(bytes, 4);
        if (run.count == 1) {
            continue;
        }
        adler_repeat(run.pixel, run.count - 1);
        // The rest of the run copies the pixel before it: matches at distance 4, never shorter than
        // 3 bytes; a remainder of 1 or 2 bytes goes out as literals.
        std::uint64_t left = std::uint64_t{run.count - 1} * 4;
        std::uint64_t done = 0;
        while (left >= 3) {
            unsigned length = left > 258 ? 258U : static_cast<unsigned>(left);
            // Shortens a copy that would leave 1 or 2 bytes, too few for a match. A run of 66
            // pixels has 260 bytes left after the first: 258 would leave 2, so it becomes 257 and
            // 3.
            if (left - length > 0 && left - length < 3) {
                length = static_cast<unsigned>(left - 3);
            }
            // The copy overlaps its own output, so distance 4 keeps repeating the pixel. The
            // length need not be a multiple of 4, as the next match carries on in phase.
            put_match(length, 4);
            left -= length;
            done += length;
        }
        for (; left > 0; --left, ++done) {
            put_literal(bytes[done % 4]);
        }
    }
}

namespace {

// Code lengths of a length-limited Huffman code for `frequencies` (0 for unused symbols). At least
// two symbols get a code, so that every code is complete.
std::vector<std::uint8_t> code_lengths(std::vector<std::uint64_t> frequencies, unsigned max_bits) {
    const std::size_t n = frequencies.size();
    std::vector<std::size_t> used;
    for (std::size_t i = 0; i < n; ++i) {
        if (frequencies[i]) {
            used.push_back(i);
        }
    }
    // Pads with the lowest unused symbols. An image without matches gives distance symbols 0 and 1
    // one bit each.
    for (std::size_t i = 0; used.size() < 2 && i < n; ++i) {
        if (!frequencies[i]) {
            frequencies[i] = 1;
            used.push_back(i);
        }
    }
    // Huffman tree over the used symbols: node i < used.size() is a leaf.
    struct Node {
        std::uint64_t weight;
        // -1 marks the root and ends the depth walk below.
        int parent = -1;
    };
    std::vector<Node> nodes;
    using Entry = std::pair<std::uint64_t, int>;
    // Smallest weight first, ties by node index, which keeps the output identical from build to
    // build.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    for (std::size_t i = 0; i < used.size(); ++i) {
        nodes.push_back({frequencies[used[i]]});
        queue.emplace(nodes.back().weight, static_cast<int>(i));
    }
    while (queue.size() > 1) {
        // Copied out of the queue, because pop destroys the top entry.
        const auto [wa, a] = queue.top();
        queue.pop();
        const auto [wb, b] = queue.top();
        queue.pop();
        nodes.push_back({wa + wb});
        nodes[a].parent = nodes[b].parent = static_cast<int>(nodes.size() - 1);
        queue.emplace(wa + wb, static_cast<int>(nodes.size() - 1));
    }
    // Depth of each leaf, counted per length; lengths beyond the limit are folded back into a
    // complete code of at most max_bits (the Kraft sum stays exactly one).
    std::vector<unsigned> count(64, 0);
    for (std::size_t i = 0; i < used.size(); ++i) {
        unsigned depth = 0;
        for (int node = static_cast<int>(i); nodes[node].parent >= 0; node = nodes[node].parent) {
            ++depth;
        }
        ++count[std::min<unsigned>(depth, 63)];
    }
    for (unsigned i = max_bits + 1; i < count.size(); ++i) {
        count[max_bits] += count[i];
        count[i] = 0;
    }
    // Kraft sum in units of 2^-max_bits; a complete code totals 1 << max_bits. Folding long codes
    // to max_bits can only push it above that.
    std::uint64_t total = 0;
    for (unsigned i = 1; i <= max_bits; ++i) {
        total += std::uint64_t{count[i]} << (max_bits - i);
    }
    // Each step drops one code of max_bits and splits a shorter one into two codes a bit longer.
    // The number of codes stays the same and the sum falls by one unit. Depths 1, 2, 3, 3 with a
    // limit of 2 fold to one code of 1 bit and three of 2 bits, total 5 against 4; one step gives
    // four codes of 2 bits.
    while (total != (std::uint64_t{1} << max_bits)) {
        --count[max_bits];
        for (unsigned i = max_bits - 1; i > 0; --i) {
            if (count[i]) {
                --count[i];
                count[i + 1] += 2;
                break;
            }
        }
        --total;
    }
    // The most frequent symbols take the shortest codes.
    std::stable_sort(used.begin(), used.end(),
                     [&](std::size_t a, std::size_t b) { return frequencies[a] > frequencies[b]; });
    std::vector<std::uint8_t> lengths(n, 0);
    std::size_t next = 0;
    // The counts still add up to used.size(), so each used symbol gets exactly one length.
    for (unsigned length = 1; length <= max_bits; ++length) {
        for (unsigned k = 0; k < count[length]; ++k) {
            lengths[used[next++]] = static_cast<std::uint8_t>(length);
        }
    }
    return lengths;
}

// Canonical codes of the lengths, bit-reversed for LSB-first output.
std::vector<std::uint16_t> canonical_codes(const std::vector<std::uint8_t>& lengths) {
    std::uint32_t count[16] = {}, next[16] = {};
    for (auto length : lengths) {
        ++count[length];
    }
    // Unused symbols were counted under length 0 and must not shift the first code.
    count[0] = 0;
    std::uint32_t code = 0;
    // Codes of one length are consecutive in symbol order, and each length starts after the last
    // shorter code, with a zero appended. Lengths 1, 2, 2 give 0, 10, 11. A decoder rebuilds the
    // same codes from the lengths alone.
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<std::uint16_t> codes(lengths.size(), 0);
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        if (lengths[i]) {
            codes[i] = static_cast<std::uint16_t>(reverse_bits(next[lengths[i]]++, lengths[i]));
        }
    }
    return codes;
}

} // namespace

// One final block with Huffman codes fitted to this image's tokens (a fixed code spends 13 bits on
// every 258-byte copy; here the copies take one or two bits).
void RunPngWriter::write_block() {
    // This first pass must count exactly the symbols the last loop writes: an uncounted symbol
    // would have length 0 and vanish from the stream.
    std::vector<std::uint64_t> literal_frequency(286, 0), distance_frequency(30, 0);
    for (const auto token : tokens_) {
        if (token & kMatch) {
            ++literal_frequency[length_code((token >> 8) & 0x1ff).symbol];
            // Distances 1 to 4 are symbols 0 to 3 and need no extra bits; a larger distance would
            // need them here and in the output loop.
            ++distance_frequency[(token & 0xff) - 1];
        } else {
            ++literal_frequency[token];
        }
    }
    ++literal_frequency[256]; // end of block
    const auto literal_lengths = code_lengths(literal_frequency, 15);
    const auto distance_lengths = code_lengths(distance_frequency, 15);
    const auto literal_codes = canonical_codes(literal_lengths);
    const auto distance_codes = canonical_codes(distance_lengths);

    // Trailing unused symbols are left out of the header. Symbol 256 has a code, so at least 257
    // literal lengths remain. If every match has distance 4, symbol 3 is used and symbol 0 is
    // padding, so four distance lengths remain.
    std::size_t literal_count = 286, distance_count = 30;
    while (literal_count > 257 && literal_lengths[literal_count - 1] == 0) {
        --literal_count;
    }
    while (distance_count > 1 && distance_lengths[distance_count - 1] == 0) {
        --distance_count;
    }
    // All code lengths in a row, run-length coded with symbols 16 (repeat), 17 and 18 (zeros).
    std::vector<std::uint8_t> all(literal_lengths.begin(), literal_lengths.begin() + literal_count);
    all.insert(all.end(), distance_lengths.begin(), distance_lengths.begin() + distance_count);
    struct LengthSymbol {
        unsigned symbol, extra;
    };
    std::vector<LengthSymbol> coded;
    // A run may cross from the literal into the distance lengths, as deflate treats them as one
    // sequence. 150 zeros become symbol 18 with extra 127 (138 zeros) and 18 with extra 1 (12
    // zeros). Nine lengths of 8 become an 8, symbol 16 with extra 3 (six repeats) and two more 8s.
    for (std::size_t i = 0; i < all.size();) {
        std::size_t run = 1;
        while (i + run < all.size() && all[i + run] == all[i]) {
            ++run;
        }
        if (all[i] == 0 && run >= 3) {
            run = std::min<std::size_t>(run, 138);
            coded.push_back(run >= 11 ? LengthSymbol{18, static_cast<unsigned>(run - 11)}
                                      : LengthSymbol{17, static_cast<unsigned>(run - 3)});
        } else if (run >= 4) {
            coded.push_back({all[i], 0});
            run = 1 + std::min<std::size_t>(run - 1, 6);
            coded.push_back({16, static_cast<unsigned>(run - 1 - 3)});
        } else {
            run = 1;
            coded.push_back({all[i], 0});
        }
        i += run;
    }
    std::vector<std::uint64_t> length_frequency(19, 0);
    for (const auto& c : coded) {
        ++length_frequency[c.symbol];
    }
    // The limit is 7 because these lengths are stored in 3 bits each.
    const auto length_lengths = code_lengths(length_frequency, 7);
    const auto length_codes = canonical_codes(length_lengths);
    // Order fixed by deflate, with the lengths least likely to occur at the end, where the loop
    // below can trim them.
    static constexpr unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    unsigned length_count = 19;
    while (length_count > 4 && length_lengths[order[length_count - 1]] == 0) {
        --length_count;
    }

    put_bits(1, 1); // final block
    put_bits(2, 2); // dynamic Huffman codes
    put_bits(static_cast<std::uint32_t>(literal_count - 257), 5);
    put_bits(static_cast<std::uint32_t>(distance_count - 1), 5);
    put_bits(length_count - 4, 4);
    for (unsigned i = 0; i < length_count; ++i) {
        put_bits(length_lengths[order[i]], 3);
    }
    static constexpr unsigned extra_bits[3] = {2, 3, 7};
    for (const auto& c : coded) {
        put_bits(length_codes[c.symbol], length_lengths[c.symbol]);
        if (c.symbol >= 16) {
            put_bits(c.extra, extra_bits[c.symbol - 16]);
        }
    }

    for (const auto token : tokens_) {
        if (token & kMatch) {
            const auto code = length_code((token >> 8) & 0x1ff);
            put_bits(literal_codes[code.symbol], literal_lengths[code.symbol]);
            if (code.extra_bits) {
                put_bits(code.extra, code.extra_bits);
            }
            const unsigned distance = (token & 0xff) - 1;
            put_bits(distance_codes[distance], distance_lengths[distance]);
        } else {
            put_bits(literal_codes[token], literal_lengths[token]);
        }
    }
    put_bits(literal_codes[256], literal_lengths[256]);
    tokens_.clear();
}

// Encodes the tokens, then completes the zlib stream, the IDAT chunk and the file, in that order.
std::vector<std::uint8_t> RunPngWriter::finish() {
    if (rows_ != height_) {
        throw std::logic_error("RunPngWriter: missing rows");
    }
    write_block();
    // The checksum must start on a byte boundary. With 3 bits waiting, five zero bits push out the
    // last byte.
    if (bit_count_ > 0) {
        put_bits(0, 8 - bit_count_);
    }
    put_u32_be(file_, static_cast<std::uint32_t>((adler_b_ << 16) | adler_a_));
    end_chunk(file_, idat_start_);
    end_chunk(file_, begin_chunk(file_, "IEND"));
    return std::move(file_);
}

// `rgb` must hold width * height * 3 bytes, rows from top to bottom without padding.
std::vector<std::uint8_t> encode_rgb_png(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgb) {
    const std::size_t stride = std::size_t{width} * 3;
    std::vector<std::uint8_t> filtered((stride + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = rgb + y * stride;
        std::uint8_t* out = filtered.data() + y * (stride + 1);
        out[0] = 1; // Sub
        for (std::size_t i = 0; i < stride; ++i) {
            // Stores the difference to the same channel of the pixel on the left, modulo 256; the
            // first pixel has no neighbour and is kept. A 10 after a 250 is stored as 16, and 250
            // + 16 wraps back to 10.
            out[1 + i] = static_cast<std::uint8_t>(in[i] - (i >= 3 ? in[i - 3] : 0));
        }
    }
    // Starts as the worst-case size. compress2 replaces it with the real size, and only that many
    // bytes are copied into the chunk.
    uLongf packed_size = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<std::uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, filtered.data(), static_cast<uLong>(filtered.size()), 6) != Z_OK) {
        throw std::runtime_error("encode_rgb_png: deflate failed");
    }

    std::vector<std::uint8_t> file = png_start(width, height, png_colour_rgb);
    auto at = begin_chunk(file, "IDAT");
    file.insert(file.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed_size));
    end_chunk(file, at);
    end_chunk(file, begin_chunk(file, "IEND"));
    return file;
}

} // namespace lumivant::artwork
