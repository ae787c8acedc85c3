// The catalog's edit document: full round trip, transient members, member order, failures.
#include "JsonTestSupport.h"

#include <gtest/gtest.h>


#include "state/EditSettingsDocument.h"

namespace {

using lumivant::test::failureOf;
using lumivant::test::rewrite;
using Json = nlohmann::ordered_json;

// Every saved member survives a round trip: the text written from the read value is the text
// read. The members that are not saved come back as the fresh object's.
TEST(EditSettingsDocument, RoundTripKeepsSavedMembersAndDropsTransientOnes) {
    EditSettings written;
    // The count is negative and larger than 2^53, so a writer or reader that passed it through a
    // double would lose its last digits.
    written.time_created = std::chrono::system_clock::time_point(
        std::chrono::system_clock::duration(-1234567890123456789LL));
    written.state.enabled = false;
    // This member is an int that is saved as a bool: 2 is written as true and read back as 1, so
    // only zero or non-zero survives.
    written.state.input.space.transform_func.is_identity = 2;
    written.state.input.space.transform_func.cs_forward_matrix[1] = 0.5f;
    written.state.input.working_space.id = "acescg";
    written.state.film.profile.set("kodak-portra-400", "/film/portra.lut");
    // A third has no exact decimal form, so the written digits must be enough to lead back to the
    // same float; otherwise the second text would differ from the first.
    written.state.film.iso_index = 1.0f / 3.0f;
    written.state.vignette_options.position.coord = {0.25f, -0.75f};
    written.state.film_damage.period = 9;
    written.state.overscan.perforation_mode = lumivant::states::perforation_mode::off;
    // The five numbers are value, min, max and the two ends of the output range. The 3 is out_lo,
    // which is not saved and reads back as 0.
    written.lum_raw.tone.shadows = {12.5f, -100.0f, 100.0f, 3.0f, 4.0f};
    written.source.icc_profile = "Display P3";
    written.crop.perspective.enabled = true;
    // Each flag is set away from the value expected after reading; left at its default, it would
    // pass the later checks even if it were saved.
    written.preset_applied = written.from_snapshot = written.suppress_refresh = true;
    written.reapply_profile = written.from_history = written.skip_history = true;
    written.change_kind = change_kind::source;
    const std::string text = writeEditSettingsDocument(written);
    for (const char* transient : {"preset_applied", "from_snapshot", "suppress_refresh",
                                  "reapply_profile", "from_history", "skip_history",
                                  "change_kind", "working_space", "out_lo", "perspective"}) {
        // This is a plain substring search over the whole text, so a new saved member whose name
        // merely contains one of these words, or a saved string that does, fails here too.
        EXPECT_EQ(text.find(transient), std::string::npos) << transient;
    }
    EXPECT_NE(text.find("\"count\": -1234567890123456789"), std::string::npos);
    // The dots belong to one flat key; the transform is not written as nested objects.
    EXPECT_NE(text.find("\"space.transform_func.is_identity\": true"), std::string::npos);

    EditSettings read;
    readEditSettingsDocument(text, read);
    // Texts are compared because the effect sections' own equality ignores switches and allows
    // tolerances, so it would miss some members that were lost or changed slightly.
    EXPECT_EQ(writeEditSettingsDocument(read), text);
    EXPECT_EQ(read.time_created, written.time_created);
    EXPECT_EQ(read.state.input.space.transform_func.is_identity, 1);
    EXPECT_EQ(read.state.input.space.transform_func.cs_forward_matrix[1], 0.0f);
    EXPECT_EQ(read.state.input.working_space.id, "rec_709_g22");
    EXPECT_EQ(read.lum_raw.tone.shadows.out_lo, 0.0f);
    EXPECT_FALSE(read.crop.perspective.enabled);
    EXPECT_FALSE(read.preset_applied || read.from_snapshot || read.suppress_refresh ||
                 read.reapply_profile || read.from_history || read.skip_history);
    EXPECT_EQ(read.change_kind, change_kind::none);
}

TEST(EditSettingsDocument, CopiesCarryTheTransientFlags) {
    EditSettings source;
    source.suppress_refresh = true;
    source.skip_history = true;
    source.change_kind = change_kind::crop;
    source.time_created = std::chrono::system_clock::time_point(std::chrono::seconds(42));
    // The three ways of copying are checked in turn: copy construction here, assignment below, and
    // construction inside an optional at the end.
    const EditSettings copy = source;
    EXPECT_TRUE(copy.suppress_refresh);
    EXPECT_TRUE(copy.skip_history);
    EXPECT_EQ(copy.change_kind, change_kind::crop);
    EXPECT_EQ(copy.time_created, source.time_created);
    EditSettings assigned;
    assigned = source;
    // Clearing resets the request flags but leaves change_kind, so code that still needs the kind
    // of change can read it afterwards.
    assigned.clearRequestFlags();
    EXPECT_FALSE(assigned.suppress_refresh || assigned.skip_history);
    EXPECT_EQ(assigned.change_kind, change_kind::crop);
    const std::optional<EditSettings> handedOut(source);
    EXPECT_TRUE(handedOut->suppress_refresh);
}

TEST(EditSettingsDocument, MembersInAnotherOrderAndUnknownMembersLoadTheSame) {
    EditSettings written;
    written.state.grain_options.cluster_size = 2.25f;
    written.crop.rotation = 7.5;
    const std::string text = writeEditSettingsDocument(written);
    const std::string shuffled = rewrite(
        text,
        [](Json& edit) {
            // An ordered_json object keeps its members in insertion order, so filling a new one
            // backwards really reverses the text; the plain json type would sort the keys and undo
            // the shuffle.
            Json reversed = Json::object();
            // The unknown member is an object and comes first, so the reader has to pass over a
            // nested value before it meets any member it knows.
            reversed["an_unknown_member"] = {{"x", 1}};
            for (auto it = edit.rbegin(); it != edit.rend(); ++it) reversed[it.key()] = it.value();
            // A reference into the reversed copy, so the assignment below changes the document
            // itself. Its class version, written first, ends up last, and reading must not depend
            // on meeting it early.
            Json& grain = reversed["state"]["grain_options"];
            Json reorderedGrain = Json::object();
            for (auto it = grain.rbegin(); it != grain.rend(); ++it)
                reorderedGrain[it.key()] = it.value();
            grain = reorderedGrain;
            edit = reversed;
        },
        editSettingsDocumentKey);
    EditSettings read;
    readEditSettingsDocument(shuffled, read);
    // Writing always uses the fixed member order and drops the unknown member, so the original
    // text comes back.
    EXPECT_EQ(writeEditSettingsDocument(read), text);
}

TEST(EditSettingsDocument, DeeplyNestedOrNonFiniteDocumentsAreRefusedBeforeParsing) {
    // Stored edits come from the catalog's files: 300,000 "[" overflowed the parser's stack.
    const std::string text = writeEditSettingsDocument(EditSettings{});
    const std::string nanDocument = [&] {
        std::string t = text;
        // Finds the first ranged value in the text. Were the key or its spacing to change, find
        // would give npos and replace would throw, so the test cannot quietly go on with an
        // undamaged text.
        const auto at = t.find("\"value\": ");
        // Replaces from the key up to the next comma or line break and keeps that separator: a
        // value 0.5 followed by a comma becomes NaN followed by the same comma. JSON has no NaN
        // literal.
        t.replace(at, t.find_first_of(",\n", at) - at, "\"value\": NaN");
        return t;
    }();
    for (const std::string& damaged :
         {std::string(300'000, '['), "{\"edit_settings\": " + std::string(100, '['), nanDocument}) {
        EditSettings read;
        // An empty string from failureOf means nothing was thrown. The wording is left open here,
        // while the next test pins the messages.
        EXPECT_FALSE(failureOf([&] { readEditSettingsDocument(damaged, read); }).empty());
        EXPECT_FALSE(tryReadEditSettingsDocument(damaged).has_value());
    }
}

TEST(EditSettingsDocument, FailuresCarryTheArchiveMessagesAndNeverAbort) {
    const std::string text = writeEditSettingsDocument(EditSettings{});
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        const char* message;
    };
    // Each case damages one place. An absent member gives the message that names it, and a wrong
    // type gives the assertion text. Types are not converted: 1 is no bool and "0" is no number.
    const Case cases[] = {
        {"profile reference without id_hash",
         [](Json& e) { e["state"]["film"]["profile"].erase("id_hash"); },
         "JSON Parsing failed - provided NVP (id_hash) not found"},
        {"integer for a bool", [](Json& e) { e["state"]["input"]["enabled"] = 1; },
         "rapidjson internal assertion failure: IsBool()"},
        {"missing apple_raw", [](Json& e) { e.erase("apple_raw"); },
         "JSON Parsing failed - provided NVP (apple_raw) not found"},
        {"string for a number", [](Json& e) { e["crop"]["crop"]["x"] = "0"; },
         "rapidjson internal assertion failure: IsNumber()"},
        {"number for a string", [](Json& e) { e["source"]["icc_profile"] = 3; },
         "rapidjson internal assertion failure: IsString()"},
        {"wrong-typed period_jitter", [](Json& e) { e["state"]["film_damage"]["period_jitter"] = 0; },
         "rapidjson internal assertion failure: IsBool()"},
        {"missing version of a first object",
         [](Json& e) { e["state"]["grain_options"].erase("cereal_class_version"); },
         "JSON Parsing failed - provided NVP (cereal_class_version) not found"},
    };
    for (const Case& c : cases) {
        // Every case starts again from the undamaged text, so the changes never add up and a
        // message belongs to its own case.
        const std::string damaged = rewrite(text, c.change, editSettingsDocumentKey);
        EditSettings read;
        EXPECT_EQ(failureOf([&] { readEditSettingsDocument(damaged, read); }),
                  c.message)
            << c.what;
        // The same damage must give an empty optional here, where the other function throws.
        EXPECT_FALSE(tryReadEditSettingsDocument(damaged).has_value()) << c.what;
    }
    // Structures of the wrong kind fail as well, without a message check.
    for (const auto& change : std::vector<std::function<void(Json&)>>{
             [](Json& e) { e["state"] = 5; },
             [](Json& e) { e["state"]["film_damage"]["damage_types"] = Json::object(); },
             [](Json& e) { e["state"]["film_damage"]["damage_types"][0] = "dust"; },
             [](Json& e) { e["time_created"] = Json::array({1, 2}); }}) {
        EXPECT_FALSE(tryReadEditSettingsDocument(rewrite(text, change, editSettingsDocumentKey)));
    }
    EXPECT_FALSE(tryReadEditSettingsDocument(text.substr(0, text.size() / 2)).has_value());
    EXPECT_FALSE(tryReadEditSettingsDocument("not json").has_value());
    EXPECT_FALSE(tryReadEditSettingsDocument("").has_value());
    // The untouched text still reads, which shows that the refusals above come from the damage and
    // not from the default document.
    EXPECT_TRUE(tryReadEditSettingsDocument(text).has_value());
}

} // namespace
