// The default edit document, byte for byte: the catalog addresses edits by the hash of this text.
#include "JsonTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "state/EditSettingsDocument.h"
#include "support/TestEnvironment.h"

namespace {

using lumivant::test::countOf;
using Json = nlohmann::ordered_json;

std::string goldenDefault() {
    // Binary mode keeps line ends as they are in the file; translated ones would break the byte
    // comparison on Windows.
    std::ifstream in(lumivant::test::testDataDir() / "state" / "default_edit_settings.json",
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(EditSettingsDocument, DefaultDocumentEqualsTheCheckedInGolden) {
    const std::string golden = goldenDefault();
    // A file that cannot be opened reads as an empty string, so this stops with a clear cause
    // before the comparison.
    ASSERT_FALSE(golden.empty());
    const std::string written = writeEditSettingsDocument(EditSettings{});
    // Any change to a default, a member's place or the number format shows up here, and would also
    // change the hash under which an equal edit is found.
    EXPECT_EQ(written, golden);
    // The same edit always gives the same bytes, also after a round trip.
    EditSettings read;
    readEditSettingsDocument(written, read);
    EXPECT_EQ(writeEditSettingsDocument(read), golden);
}

TEST(EditSettingsDocument, VersionsOnlyTheFirstObjectOfEachType) {
    const std::string golden = goldenDefault();
    // The list below has 36 entries as well, so together they show that no other object carries a
    // version.
    EXPECT_EQ(countOf(golden, "\"cereal_class_version\""), 36u);
    // The ordered type keeps the file's member order, which the checks on the first key depend on.
    const Json document = Json::parse(golden);
    const Json& edit = document["edit_settings"];
    const Json& state = edit["state"];
    // Each versioned type's first object carries its registered version.
    const std::pair<const Json*, unsigned> firsts[] = {
        {&edit, 1}, {&state, 7}, {&state["input"], 8}, {&state["input"]["camera"], 2},
        {&state["input"]["camera"]["exposure"], 0}, {&state["input"]["wb"], 1},
        {&state["input"]["ca_reduction"], 1}, {&state["input"]["developer"], 2},
        {&state["film"], 3}, {&state["expand"], 2}, {&state["expand"]["blacks"], 1},
        {&state["print_options"], 5}, {&state["print_options"]["color_head"], 2},
        {&state["print_options"]["color_head"]["blending"], 0},
        {&state["print_options"]["toning"], 2}, {&state["grain_options"], 5},
        {&state["bloom_options"], 2}, {&state["halation_options"], 3},
        {&state["vignette_options"], 2}, {&state["film_breath"], 2},
        {&state["film_breath"]["exposure"], 0}, {&state["gate_weave"], 2},
        {&state["output"], 4}, {&state["output"]["false_colors"], 3},
        {&state["output"]["clipping_colors"], 1}, {&state["export_options"], 4},
        {&state["film_compression"], 1}, {&state["film_damage"], 3},
        {&state["film_damage"]["damage_types"][0], 2}, {&state["overscan"], 2},
        {&edit["apple_raw"], 1}, {&edit["apple_raw"]["tone"], 1}, {&edit["lum_raw"], 1},
        {&edit["source"], 1}, {&edit["crop"], 2}, {&edit["crop"]["crop"], 1}};
    for (const auto& [object, version] : firsts) {
        // This must stop the test: on a const object, operator[] with an absent key is undefined
        // behaviour.
        ASSERT_TRUE(object->contains("cereal_class_version")) << object->dump();
        // The version comes before the object's own members.
        EXPECT_EQ(object->begin().key(), "cereal_class_version");
        EXPECT_EQ((*object)["cereal_class_version"].get<unsigned>(), version) << object->dump();
    }
    // Later objects of a type carry none.
    for (const Json* later :
         {&state["print_options"]["print_media"], &edit["lum_raw"]["tone"],
          &state["film_breath"]["contrast"], &state["film_compression"]["white_point"],
          &state["film_damage"]["damage_types"][1], &state["expand"]["whites"]}) {
        // For example, expand's blacks carries the version and its whites does not. Writing a
        // later object of a type ahead of the first would move the version between them and change
        // the bytes.
        EXPECT_FALSE(later->contains("cereal_class_version")) << later->dump();
    }
    EXPECT_EQ(state["grain_options"].begin().key(), "cereal_class_version");
    EXPECT_EQ(std::next(state["grain_options"].begin()).key(), "scale");
    // Searched in the raw text because parsing would hide the formatting: the float 1.6 is written
    // with the digits of its double value, and a whole number keeps its ".0".
    EXPECT_NE(golden.find("\"cluster_size\": 1.600000023841858,"), std::string::npos);
    EXPECT_NE(golden.find("\"basic_size\": 720.0,"), std::string::npos);
}

TEST(EditSettingsDocument, StateKeysFollowTheWrittenOrder) {
    const Json document = Json::parse(goldenDefault());
    std::vector<std::string> keys;
    // Walks the keys in file order.
    for (const auto& item : document["edit_settings"]["state"].items()) keys.push_back(item.key());
    // The whole list is compared, so a missing, added or moved key fails. Reading accepts any
    // order, but the hash of the text does not.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "cereal_class_version", "enabled", "input", "film", "expand",
                        "print_options", "grain_options", "bloom_options", "halation_options",
                        "vignette_options", "film_breath", "gate_weave", "output",
                        "export_options", "film_compression", "film_damage", "overscan"}));
}

} // namespace
