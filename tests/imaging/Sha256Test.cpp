#include "imaging/Sha256.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>

namespace lumivant {
namespace {

// A whole digest driven through the block function: initial values, full blocks, then the
// padding (0x80, zeros, the length in bits big-endian), and the hex text.
std::string sha256HexByBlocks(const QByteArray& message) {
    std::array<std::uint32_t, 8> state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(message.constData());
    const std::size_t length = static_cast<std::size_t>(message.size());
    std::size_t offset = 0;
    for (; offset + 64 <= length; offset += 64) {
        sha256Transform(state, std::span<const std::uint8_t, 64>(bytes + offset, 64));
    }
    std::array<std::uint8_t, 128> tail{};
    const std::size_t rest = length - offset;
    std::copy(bytes + offset, bytes + length, tail.begin());
    tail[rest] = 0x80;
    const std::size_t tailLength = rest < 56 ? 64 : 128;
    const std::uint64_t bits = std::uint64_t{length} * 8;
    for (int i = 0; i < 8; ++i) {
        tail[tailLength - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    for (std::size_t block = 0; block < tailLength; block += 64) {
        sha256Transform(state, std::span<const std::uint8_t, 64>(tail.data() + block, 64));
    }
    std::string hex;
    for (const std::uint32_t word : state) {
        char text[9];
        std::snprintf(text, sizeof text, "%08x", word);
        hex += text;
    }
    return hex;
}

std::string qtSha256Hex(const QByteArray& message) {
    return QCryptographicHash::hash(message, QCryptographicHash::Sha256).toHex().toStdString();
}

QByteArray randomBytes(std::size_t size, std::mt19937& random) {
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

TEST(Sha256, DigestsOfEveryLengthAcrossThePaddingBoundariesMatchQt) {
    std::mt19937 random(26);
    for (std::size_t length = 0; length <= 130; ++length) {
        const QByteArray message = randomBytes(length, random);
        ASSERT_EQ(sha256HexByBlocks(message), qtSha256Hex(message)) << length << " bytes";
    }
}

TEST(Sha256, DigestsOfMegabyteBuffersMatchQt) {
    std::mt19937 random(2026);
    for (const std::size_t length :
         {std::size_t{1} << 20, (std::size_t{1} << 20) + 55, 3 * (std::size_t{1} << 20) - 1}) {
        const QByteArray message = randomBytes(length, random);
        EXPECT_EQ(sha256HexByBlocks(message), qtSha256Hex(message)) << length << " bytes";
    }
}

TEST(Sha256, UpdatesTheEightStateWordsInPlaceAndNothingElse) {
    std::mt19937 random(7);
    std::array<std::uint8_t, 64> block;
    for (auto& byte : block) {
        byte = static_cast<std::uint8_t>(random());
    }
    const auto blockBefore = block;
    // Guard words on both sides of the state.
    std::array<std::uint32_t, 10> words = {0xdeadbeef, 1, 2, 3, 4, 5, 6, 7, 8, 0xfeedface};
    const auto wordsBefore = words;
    sha256Transform(std::span<std::uint32_t, 8>(words.data() + 1, 8), block);
    EXPECT_EQ(words.front(), 0xdeadbeefu);
    EXPECT_EQ(words.back(), 0xfeedfaceu);
    EXPECT_EQ(block, blockBefore);
    for (int i = 1; i <= 8; ++i) {
        EXPECT_NE(words[i], wordsBefore[i]) << "state word " << i - 1;
    }
    // The result depends on the state it started from (it is added, not overwritten).
    std::array<std::uint32_t, 8> other = {1, 2, 3, 4, 5, 6, 7, 9};
    sha256Transform(other, block);
    EXPECT_FALSE(std::equal(other.begin(), other.end(), words.begin() + 1));
}

} // namespace
} // namespace lumivant
