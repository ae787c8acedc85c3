/*
 * Pins the JSON form of the raw and crop settings, in both directions: what is written, in which
 * order, and what a read does with it. The raw tests put both settings objects into one archive,
 * because the class version of a type is written only with its first object and applies to later
 * ones too. The crop tests cover members that are left out, exact doubles, the full default text
 * and the failure messages. Most checks search the text directly, so they depend on its spacing as
 * well as on its keys.
 */
#include "state/Json.h"

#include <gtest/gtest.h>

#include "state/CropSettings.h"
#include "state/RawSettings.h"

namespace {

using lumivant::states::fromJsonDocument;
using lumivant::states::toJsonDocument;

// The raw settings as they sit in an edit document: apple_raw before lum_raw, one archive.
struct RawPair {
    AppleRawSettings apple;
    LumRawSettings lum;
    // One template serves writing and reading. The order of the two pairs matters: the tone inside
    // apple_raw comes first and so is the one that carries the version.
    template <class Archive> void serialize(Archive& ar) {
        ar(cereal::make_nvp("apple_raw", apple), cereal::make_nvp("lum_raw", lum));
    }
};

// The search resumes one character after each match, so overlapping matches are counted as well.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

TEST(RawSettings, WritesKeysInOrderAndVersionsOnlyTheFirstTone) {
    const std::string text = toJsonDocument("raw", RawPair{});
    // One version each for the two settings and one for the first tone object only.
    EXPECT_EQ(count(text, "\"cereal_class_version\""), 3u);
    const auto lum = text.find("\"lum_raw\"");
    ASSERT_NE(lum, std::string::npos);
    // Searches from the second tone to the end of the text, so nothing after it may carry a
    // version either.
    EXPECT_EQ(text.find("\"cereal_class_version\"", text.find("\"tone\"", lum)), std::string::npos);
    const char* order[] = {"\"white_balance\"", "\"gain\"", "\"gain_preserve_hl\"", "\"tone\"",
                           "\"exposure\"", "\"contrast\"", "\"shadows\"", "\"highlights\""};
    // Each search starts at the previous hit, so a key that is out of order is not found. The
    // quotes belong to the search text, which keeps "gain" from matching gain_preserve_hl.
    size_t at = lum;
    for (const char* key : order) {
        const auto next = text.find(key, at);
        ASSERT_NE(next, std::string::npos) << key;
        at = next;
    }
    EXPECT_NE(text.find("\"white_balance\": \"camera\""), std::string::npos);
}

TEST(RawSettings, RoundTripKeepsValuesAndTargetOutputRange) {
    RawPair written;
    written.apple.white_balance = "daylight-5200"; // unknown modes are kept as they are
    written.lum.white_balance = "auto";
    // The last two numbers, 7 and 9, are the output range. They are not in the text, so the object
    // read into keeps its own 0 and 1.
    written.lum.gain = {2.5f, 0.0f, 3.0f, 7.0f, 9.0f};
    written.lum.tone.highlights.value = -37.25f;
    const std::string text = toJsonDocument("raw", written);

    RawPair read;
    fromJsonDocument(text, "raw", read);
    EXPECT_EQ(read.apple.white_balance, "daylight-5200");
    EXPECT_EQ(read.lum.white_balance, "auto");
    EXPECT_EQ(read.lum.gain.value, 2.5f);
    EXPECT_EQ(read.lum.gain.out_lo, 0.0f); // output range is never saved
    EXPECT_EQ(read.lum.gain.out_hi, 1.0f);
    EXPECT_EQ(read.lum.tone.highlights.value, -37.25f);
    EXPECT_EQ(toJsonDocument("raw", read), text);
}

TEST(RawSettings, SecondToneIsReadWithTheFirstTonesVersion) {
    std::string text = toJsonDocument("raw", RawPair{});
    // A stray version in the second tone object is not read as one (it is an unknown member).
    const auto lumTone = text.find("\"tone\": {", text.find("\"lum_raw\""));
    // The search text, from the opening quote to the brace, is 9 characters long, so the insertion
    // lands just inside the object. The trailing comma is needed because other members follow.
    text.insert(lumTone + 9, "\"cereal_class_version\": 99,");
    RawPair read;
    EXPECT_NO_THROW(fromJsonDocument(text, "raw", read));
    EXPECT_EQ(toJsonDocument("raw", read), toJsonDocument("raw", RawPair{}));
}

TEST(CropSettings, PerspectiveAndTransientMembersAreNotSaved) {
    CropSettings crop;
    crop.enabled = true;
    crop.rotation = -12.75;
    crop.expand = false;
    crop.perspective = {true, {{0, 0}, {1, 0.1}, {0.9, 1}, {0, 1}}};
    // These fractions need nearly all the digits of a double: with fewer written,
    // 0.7000000000000001 would come back as 0.7 and the exact comparison below would fail.
    crop.crop = {0.1, 1.0 / 3.0, 0.7000000000000001, 0.123456789012345678};
    crop.proportion_x = 3.0f;
    crop.proportion_y = 2.0f;
    crop.from_editor = true;
    crop.interpolation = crop_interpolation::lanczos;
    const std::string text = toJsonDocument("crop", crop);
    EXPECT_EQ(text.find("perspective"), std::string::npos);
    EXPECT_EQ(text.find("from_editor"), std::string::npos);

    CropSettings read;
    fromJsonDocument(text, "crop", read);
    EXPECT_EQ(read.crop, crop.crop); // doubles come back exactly
    EXPECT_EQ(read.rotation, crop.rotation);
    EXPECT_TRUE(read.enabled);
    EXPECT_FALSE(read.expand);
    EXPECT_EQ(read.proportion_x, 3.0f);
    EXPECT_EQ(read.proportion_y, 2.0f);
    // Both `perspective` and `interpolation` were changed before writing, so the constructor
    // values found here show that neither was carried over.
    EXPECT_EQ(read.perspective, PerspectiveParams{});
    EXPECT_FALSE(read.from_editor);
    EXPECT_EQ(read.interpolation, crop_interpolation::linear);
}

// Compares the whole text, so a change to key order, indentation, number format or either class
// version fails here, even if the reader would accept it.
TEST(CropSettings, DefaultDocumentIsExact) {
    EXPECT_EQ(toJsonDocument("crop", CropSettings{}),
              "{\n"
              "    \"crop\": {\n"
              "        \"cereal_class_version\": 2,\n"
              "        \"enabled\": false,\n"
              "        \"rotation\": 0.0,\n"
              "        \"expand\": true,\n"
              "        \"crop\": {\n"
              "            \"cereal_class_version\": 1,\n"
              "            \"x\": 0.0,\n"
              "            \"y\": 0.0,\n"
              "            \"w\": 1.0,\n"
              "            \"h\": 1.0\n"
              "        },\n"
              "        \"proportion_x\": 0.0,\n"
              "        \"proportion_y\": 0.0\n"
              "    }\n"
              "}");
}

TEST(CropSettings, MissingKeyAndWrongTypeFailWithTheArchiveMessages) {
    const std::string good = toJsonDocument("crop", CropSettings{});
    std::string missing = good;
    // The 10 characters replaced are the key with its quotes. The value stays, so the document is
    // still valid JSON and only the lookup by name can fail.
    missing.replace(missing.find("\"rotation\""), 10, "\"rotations\"");
    CropSettings read;
    try {
        fromJsonDocument(missing, "crop", read);
        FAIL() << "missing key accepted";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "JSON Parsing failed - provided NVP (rotation) not found");
    }
    std::string wrong = good;
    // The 16 characters cover the key, the colon, the space and false. A 0 is not converted to a
    // bool; the read fails.
    wrong.replace(wrong.find("\"enabled\": false"), 16, "\"enabled\": 0");
    try {
        fromJsonDocument(wrong, "crop", read);
        FAIL() << "wrong type accepted";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "rapidjson internal assertion failure: IsBool()");
    }
}

} // namespace
