/*
 * Converts between bytes and Base64 text. Both decoding overloads share one loop, which looks
 * characters up in a table built at compile time from the very alphabet the encoder indexes, so
 * the two directions agree. Four characters of 6 bits stand for three bytes, and each direction
 * treats an incomplete last group separately.
 */
#include "profiles/Base64.h"

#include <array>

namespace lumivant {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts the alphabet. Entries start at -1 because 0 is a real value, that of 'A'.
constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) {
        entry = -1;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr auto kDecodeTable = makeDecodeTable();

std::vector<std::uint8_t> decode(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> out;
    // Enough for the full groups and a partial one, so the output never has to grow; skipped
    // characters only leave some of it unused.
    out.reserve(size / 4 * 3 + 3);
    std::array<std::uint32_t, 4> group{};
    std::size_t collected = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // The table covers all 256 byte values, so the index needs no range check.
        const int value = kDecodeTable[data[i]];
        if (value < 0) {
            continue;
        }
        group[collected++] = static_cast<std::uint32_t>(value);
        if (collected == 4) {
            // The casts drop the bits that already went into the byte before. "TWFu" gives 19, 22,
            // 5, 46 and so the bytes 77, 97, 110.
            out.push_back(static_cast<std::uint8_t>((group[0] << 2) | (group[1] >> 4)));
            out.push_back(static_cast<std::uint8_t>((group[1] << 4) | (group[2] >> 2)));
            out.push_back(static_cast<std::uint8_t>((group[2] << 6) | group[3]));
            collected = 0;
        }
    }
    // A final group of n characters carries n - 1 bytes; a lone character carries none.
    if (collected > 1) {
        for (std::size_t i = collected; i < 4; ++i) {
            group[i] = 0;
        }
        const std::array<std::uint8_t, 3> bytes{
            static_cast<std::uint8_t>((group[0] << 2) | (group[1] >> 4)),
            static_cast<std::uint8_t>((group[1] << 4) | (group[2] >> 2)),
            static_cast<std::uint8_t>((group[2] << 6) | group[3])};
        // "TWE=" leaves three collected values, 19, 22 and 4, and adds two bytes, 77 and 97.
        out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(collected - 1));
    }
    return out;
}

} // namespace

std::vector<std::uint8_t> base64_decode(std::string_view input) {
    return decode(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::vector<std::uint8_t> base64_decode(const std::vector<std::uint8_t>& input) {
    return decode(input.data(), input.size());
}

std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes reserve 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The absent bytes count as zero bits. The single byte 77 gives 19 and 16, written as
        // "TQ==".
        std::uint32_t v = std::uint32_t(bytes[i]) << 16;
        if (rest == 2) {
            v |= std::uint32_t(bytes[i + 1]) << 8;
        }
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

} // namespace lumivant
