#include "imaging/Sha256.h"
#include "catalog/CatalogIds.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

namespace lumivant {
namespace {

// A whole digest driven through the block function by the catalog's ids (initial values, full
// blocks, the padding and the hex text).
std::string sha256HexByBlocks(const QByteArray& message) {
    return sha256Hex(std::string_view(message.constData(), static_cast<std::size_t>(message.size())));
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
