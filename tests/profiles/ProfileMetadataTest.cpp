/*
 * Checks how a metadata record is built from JSON and MessagePack: which members must be there,
 * which value types are accepted and what the optional members default to. The JSON cases start
 * from one small valid object and change it, while the round trip fills a record and compares it
 * after each conversion.
 */
#include "profiles/ProfileMetadata.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace lumivant {
namespace {

using nlohmann::json;

// Builds a new object on each call, so a case can erase or overwrite members without touching the
// next one.
json requiredOnly() {
    return {{"id", "film-a"}, {"author", "A"},   {"caption", "Film A"}, {"url", "u"},
            {"maintainer", "M"}, {"revision", 3}, {"file_size", 1234},   {"datetime", 99}};
}

TEST(ProfileMetadata, RequiredMembersOnlyGiveTheDefaults) {
    const ProfileMetadata m(requiredOnly());
    EXPECT_EQ(m.id, "film-a");
    EXPECT_EQ(m.revision, 3);
    EXPECT_EQ(m.file_size, 1234u);
    EXPECT_EQ(m.datetime, 99);
    EXPECT_FALSE(m.is_published);
    EXPECT_TRUE(m.is_photo_enabled);
    EXPECT_TRUE(m.is_video_enabled);
    // The store tests meet the same -1 on a row whose expand data was not filled in.
    EXPECT_EQ(m.expand_mode, -1);
    EXPECT_EQ(m.expand_impact, 0.0f);
    EXPECT_EQ(m.ISO_index, 0u);
    EXPECT_EQ(m.local_path, "");
}

TEST(ProfileMetadata, MalformedObjectsThrow) {
    struct Case {
        const char* what;
        json object;
    };
    std::vector<Case> cases;
    auto without = [](const char* key) {
        json j = requiredOnly();
        j.erase(key);
        return j;
    };
    cases.push_back({"no datetime", without("datetime")});
    cases.push_back({"no id", without("id")});
    json exports = requiredOnly();
    exports["exports"] = {{"count", 1}};
    cases.push_back({"exports without files", exports});
    json stringRevision = requiredOnly();
    // Text is not converted, even when it spells a number.
    stringRevision["revision"] = "3";
    cases.push_back({"revision as text", stringRevision});
    json numberCaption = requiredOnly();
    numberCaption["caption"] = 5;
    cases.push_back({"caption as number", numberCaption});
    json numberFlag = requiredOnly();
    numberFlag["is_published"] = 1;
    cases.push_back({"flag as number", numberFlag});
    json flagNumber = requiredOnly();
    // Flags and numbers are kept apart in both directions: 1 above is no flag, and true here is no
    // number.
    flagNumber["ISO_index"] = true;
    cases.push_back({"number as flag", flagNumber});
    for (const auto& c : cases) {
        // nlohmann's missing-key and wrong-type errors both derive from json::exception, so the
        // base type covers all the cases.
        EXPECT_THROW(ProfileMetadata{c.object}, json::exception) << c.what;
    }
}

TEST(ProfileMetadata, AnyNumberIsConvertedToTheFieldType) {
    json j = requiredOnly();
    // A floating-point 4.0 goes into an integer field and an integer 1 into a float field.
    j["revision"] = 4.0;
    j["expand_impact"] = 1;
    const ProfileMetadata m(j);
    EXPECT_EQ(m.revision, 4);
    EXPECT_EQ(m.expand_impact, 1.0f);
}

TEST(ProfileMetadata, JsonAndMessagePackRoundTrip) {
    ProfileMetadata m;
    m.id = "adox-color-implosion-100";
    m.url = "https://example.invalid/p";
    // 2 to the power of 40 does not fit 32 bits, so a narrower field or encoding would lose it.
    m.file_size = 1ULL << 40;
    m.revision = -2;
    m.updated_at = -5;
    m.local_path = "/LUTs/film/a.xmp";
    m.caption = "Adox";
    m.description = "d";
    m.author = "a";
    m.maintainer = "m";
    m.tags = "exotic color";
    // The three flags are set opposite to their defaults, so one lost on the way would come back
    // different.
    m.is_published = true;
    m.is_photo_enabled = false;
    m.is_video_enabled = false;
    m.download_count = 7;
    m.datetime = 1767225600;
    m.ISO_index = 100;
    m.expand_mode = 2;
    m.expand_impact = 0.3f;
    m.color_type = 1;
    m.film_type = 6;
    m.exports = {4, 5};

    const json j = m;
    EXPECT_EQ(ProfileMetadata(j), m);
    EXPECT_EQ(fromMessagePack(toMessagePack(m)), m);

    // Members serialise in ascending key order.
    const std::string dumped = j.dump();
    EXPECT_LT(dumped.find("\"ISO_index\""), dumped.find("\"author\""));
    EXPECT_LT(dumped.find("\"author\""), dumped.find("\"caption\""));

    // The strict reader refuses trailing bytes.
    auto bytes = toMessagePack(m);
    // A single zero byte, which is a valid MessagePack integer by itself, is enough for a refusal.
    bytes.push_back(0);
    EXPECT_THROW(fromMessagePack(bytes), json::exception);
}

} // namespace
} // namespace lumivant
