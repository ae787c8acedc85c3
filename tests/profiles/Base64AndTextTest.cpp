/*
 * Checks the text and byte transforms that profiles rely on: Base64 in both directions, the FNV-1a
 * hash and the keyed payload codec. Fixed tables pin exact results, and generated data checks that
 * decoding undoes encoding.
 */
#include "gpu/Hash.h"
#include "profiles/Base64.h"
#include "profiles/PayloadCodec.h"

#include <gtest/gtest.h>

#include <random>

namespace lumivant {
namespace {

std::string text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(Base64, DecodesTableOfInputs) {
    // Characters outside the alphabet are skipped and a leading '=' does not end the input. Each
    // character carries 6 bits and only whole bytes are kept: "QUI" has 18 bits and gives 2 bytes,
    // "Q" gives none, and "QUJDQ" has 30 bits, gives 3 bytes and drops the last 6.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"QUJD", "ABC"},   {"QUI=", "AB"},     {"QUI", "AB"},        {"QQ==", "A"},  {"QQ", "A"},
        {"Q", ""},         {"", ""},           {"QU\r\nJD", "ABC"},  {" Q U J D ", "ABC"},
        {"=QUJD=", "ABC"}, {"!!!", ""},        {"QUJDQUI", "ABCAB"}, {"QUJDQ", "ABC"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(text(base64_decode(input)), expected) << "input: " << input;
    }
}

TEST(Base64, EncodeDecodeRoundTripWithLineBreaks) {
    std::mt19937 random(7);
    // Sizes 0 to 4 cover each remainder of a division by 3, hence each padding length. 57 bytes
    // encode to exactly 76 characters, one full line.
    for (std::size_t size : {0u, 1u, 2u, 3u, 4u, 57u, 1000u}) {
        std::vector<std::uint8_t> bytes(size);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        const std::string encoded = base64_encode(bytes);
        EXPECT_EQ(base64_decode(encoded), bytes);
        // Broken into lines of 76 characters with CR LF.
        std::string wrapped;
        for (std::size_t i = 0; i < encoded.size(); i += 76) {
            wrapped += encoded.substr(i, 76) + "\r\n";
        }
        EXPECT_EQ(base64_decode(wrapped), bytes);
        // Without padding.
        std::string unpadded = encoded;
        while (!unpadded.empty() && unpadded.back() == '=') {
            unpadded.pop_back();
        }
        EXPECT_EQ(base64_decode(unpadded), bytes);
    }
}

TEST(Fnv1a, KnownValues) {
    // Empty input leaves the hash at its 64-bit offset basis.
    EXPECT_EQ(fnv1a_hash(std::string_view("")), 14695981039346656037ULL);
    EXPECT_EQ(fnv1a_hash(std::string_view("a")), 12638187200555641996ULL);
}

TEST(PayloadCodec, EncodeIsTheInverseOfDecodeAndTheKeyMatters) {
    ByteVector lut(1001);
    for (std::size_t i = 0; i < lut.size(); ++i) {
        // The cast keeps the low 8 bits, so the values wrap: index 37 gives 259, stored as 3.
        lut[i] = static_cast<std::uint8_t>(i * 7);
    }
    const PayloadCodec codec(profilePayloadKey());
    const ByteVector payload = codec.encode(lut);
    EXPECT_NE(payload, lut);
    EXPECT_EQ(codec.decode(payload), lut);
    // A wrong key raises no error here; it just yields other bytes. With an empty key the codec
    // passes data through unchanged.
    EXPECT_NE(PayloadCodec(ByteVector{1, 2, 3}).decode(payload), lut);
    EXPECT_EQ(PayloadCodec({}).encode(lut), lut);
}

} // namespace
} // namespace lumivant
