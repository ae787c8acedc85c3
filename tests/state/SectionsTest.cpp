// Behaviour of individual sections and records beyond their plain JSON form.
#include "JsonTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

#include "state/State.h"

namespace {

using namespace lumivant::states;
using lumivant::test::countOf;
using lumivant::test::readDoc;
using lumivant::test::rewrite;
using lumivant::test::writeDoc;
using Json = nlohmann::ordered_json;

// A ranged value is listed as value, input low, input high, output low, output high. The mapping
// is linear: 25 in 0..100 is a quarter of the way, and inverted that becomes 0.75. Either range
// may run downward: for 0 in 100..0 the fraction is (0 - 100) / (0 - 100) = 1, which gives the
// output high, 16.
TEST(ValueRecords, MapValueFollowsRangesUpAndDown) {
    struct Case {
        RangedValue value;
        bool inverted;
        float mapped;
    };
    const Case cases[] = {
        {{50.0f, 0.0f, 100.0f, 0.0f, 1.0f}, false, 0.5f},
        {{25.0f, 0.0f, 100.0f, 0.0f, 1.0f}, true, 0.75f},
        {Overscan{}.lens_zoom, false, 0.5f},                         // default 100 → 0.5
        {{0.0f, 0.0f, 100.0f, 1.0f, 0.5f}, false, 1.0f},             // lens zoom 0 → 1
        {{100.0f, 100.0f, 0.0f, 0.1f, 16.0f}, false, 0.1f},          // downward grain range
        {{0.0f, 100.0f, 0.0f, 0.1f, 16.0f}, false, 16.0f},
        {{0.0f, -50.0f, 50.0f, 0.5f, 1.5f}, false, 1.0f},            // damage total amount
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(c.value.map_value(c.inverted), c.mapped);
    Bloom bloom;
    // Both helpers are expected to start from the same 0.7 for a default bloom; the first takes
    // the ranged member, the second the whole section.
    EXPECT_FLOAT_EQ(bloom_range_value_x12(bloom.bloom), 0.7f * 12.0f);
    EXPECT_FLOAT_EQ(bloom_range_value_x36(bloom), 0.7f * 36.0f);
}

// The full path is the storage folder and the local path put together verbatim, so one of the two
// has to bring the slash. The second set() has no leading slash and the names run together.
TEST(CLutFile, FullPathJoinsWithoutSeparatorAndSetHashesTheId) {
    CLutFile file;
    file.set_storage_dir_path("/data/profiles");
    file.set("kodak", "/film/kodak.cube");
    EXPECT_EQ(file.full_path(), "/data/profiles/film/kodak.cube");
    file.set("kodak", "film/kodak.cube");
    EXPECT_EQ(file.full_path(), "/data/profilesfilm/kodak.cube");
    EXPECT_EQ(file.id_hash, lumivant::fnv1a_hash("kodak"));
    // Before any set() the id hash has all 64 bits set.
    EXPECT_EQ(CLutFile{}.id_hash, ~0ULL);
}

TEST(CLutFile, PathsAreOptionalAndHashesAreWrittenButNotRead) {
    CLutFile written;
    written.set("fuji", "lut/fuji.cube");
    written.is_exist = true;
    written.set_cache_dir_path("/cache");
    written.set_storage_dir_path("/store");
    const std::string text = writeDoc(written);
    EXPECT_NE(text.find("\"path_hash\": " + std::to_string(lumivant::fnv1a_hash("lut/fuji.cube"))),
              std::string::npos);
    // This record is written without a class version, so its document holds no version key.
    EXPECT_EQ(countOf(text, "cereal_class_version"), 0u);

    CLutFile target;
    target.storage_dir_path = "/kept";
    // The document is altered in three ways: one path is missing, one has the wrong type and one
    // hash is wrong. None of them may stop the other members from loading.
    readDoc(rewrite(text,
                    [](Json& o) {
                        o.erase("storage_dir_path");
                        o["cache_dir_path"] = 5; // unreadable: skipped as well
                        o["path_hash"] = 1;
                    }),
            target);
    EXPECT_EQ(target.id, "fuji");
    EXPECT_TRUE(target.is_exist);
    EXPECT_EQ(target.id_hash, lumivant::fnv1a_hash("fuji"));
    EXPECT_EQ(target.local_path, "lut/fuji.cube");
    // The number 5 is no path, so the target keeps its own empty value; "/cache" was overwritten
    // in the document and cannot arrive.
    EXPECT_EQ(target.cache_dir_path, "");
    // A missing key leaves what the target held before the load.
    EXPECT_EQ(target.storage_dir_path, "/kept");
}

TEST(Vignette, GradientAndPositionAreWrittenAsUnnamedPairs) {
    Vignette vignette;
    // Both numbers are exact in binary, so the text comparison and the equality after the round
    // trip need no tolerance.
    vignette.position.coord = {0.5f, -0.25f};
    const Json object = Json::parse(writeDoc(vignette))["doc"];
    // cereal names values that are given no name value0, value1 and so on, by position. Swapping
    // the two members of the gradient would therefore exchange their meaning in existing
    // documents.
    EXPECT_EQ(object["gradient"]["value0"]["value"], 50.0);
    EXPECT_EQ(object["gradient"]["value1"]["value"], 100.0);
    // ordered_json keeps the order of the keys, so this comparison fixes their order as well as
    // their values.
    EXPECT_EQ(object["position"].dump(), R"({"coord":{"value0":0.5,"value1":-0.25},"in_progress":false})");
    Vignette read;
    // Changed in the reader only: the output range is not in the document, so a load must leave
    // this 3 alone.
    read.gradient.feather.out_hi = 3.0f;
    readDoc(writeDoc(vignette), read);
    EXPECT_EQ(read.position, vignette.position);
    EXPECT_EQ(read.gradient.feather.out_hi, 3.0f); // output range of the target
}

// Puts both sections through one archive. cereal writes a type's class version once per archive,
// so two separate documents could not show that the sections share it.
struct BreathAndWeave {
    FilmBreath breath;
    GateWeave weave;
    template <class Archive> void serialize(Archive& ar) {
        ar(cereal::make_nvp("film_breath", breath), cereal::make_nvp("gate_weave", weave));
    }
};

TEST(TimeSections, OnlyTheFirstTimeCurveOfADocumentIsVersioned) {
    using Both = BreathAndWeave;
    const std::string text = writeDoc(Both{});
    // Six curves are written, but only the first carries the version; a reader has to meet them in
    // the same order to find it.
    EXPECT_EQ(countOf(text, "\"cereal_class_version\": 0"), 1u);
    EXPECT_EQ(countOf(text, "\"impact\": {"), 8u); // six curves and two section impacts
    EXPECT_EQ(countOf(text, "\"period\": 3"), 2u);
    EXPECT_EQ(countOf(text, "\"length\": 24"), 2u);
    EXPECT_NE(text.find("\"translate_curve_x\""), std::string::npos);
}

// The written low of 0.5 must not reach the reader, which keeps its own defaults of 5/255 (about
// 0.02) and 250/255 (about 0.98).
TEST(ClippingColors, ThresholdsAreNeverSaved) {
    ClippingColors written;
    written.enabled = true;
    written.low = 0.5f;
    ClippingColors read;
    readDoc(writeDoc(written), read);
    EXPECT_TRUE(read.enabled);
    EXPECT_EQ(read.low, 5.0f / 255.0f);
    EXPECT_EQ(read.high, 250.0f / 255.0f);
}

// The amount factor is not saved, so after a load it tells which entry of the target a value was
// read into.
PatchState kind(const char* id, float amountFactor) {
    PatchState patch;
    patch.id = id;
    patch.name = id;
    patch.amount_factor = amountFactor;
    return patch;
}

// Replaces the entries a new section starts with, so that a test's counts depend only on the
// patches it passes.
FilmDamage sectionWith(std::initializer_list<PatchState> patches) {
    FilmDamage section;
    section.damage_types = patches;
    return section;
}

// Entries are matched by position and not by id. Position 0 held "a" with factor 0.25; after the
// load it is called "hairs" and has the amount 17, but its factor is still 0.25. The third entry,
// "c", is dropped because the document has two.
TEST(FilmDamage, LoadResizesTheListKeepingUnsavedMembersOfLeadingEntries) {
    FilmDamage written = sectionWith({kind("hairs", 1.0f), kind("dust", 1.0f)});
    written.damage_types[0].amount.value = 17.0f;
    written.damage_types[1].scale.value = 33.0f;
    FilmDamage target = sectionWith({kind("a", 0.25f), kind("b", 0.5f), kind("c", 0.75f)});
    target.damage_types[0].random_warp = false;
    target.damage_types[1].reference_width = 1920;
    readDoc(writeDoc(written), target);
    ASSERT_EQ(target.patchCount(), 2u);
    EXPECT_EQ(target.damage_types[0].id, "hairs");
    EXPECT_EQ(target.damage_types[0].amount.value, 17.0f);
    EXPECT_EQ(target.damage_types[0].amount_factor, 0.25f);
    EXPECT_FALSE(target.damage_types[0].random_warp);
    EXPECT_EQ(target.damage_types[1].id, "dust");
    EXPECT_EQ(target.damage_types[1].scale.value, 33.0f);
    EXPECT_EQ(target.damage_types[1].amount_factor, 0.5f);
    EXPECT_EQ(target.damage_types[1].reference_width, 1920u);

    // Growing from one entry to two: the new second entry has no earlier state to keep, so its
    // unsaved members have the defaults of a new PatchState.
    FilmDamage grown = sectionWith({kind("a", 0.25f)});
    readDoc(writeDoc(written), grown);
    ASSERT_EQ(grown.patchCount(), 2u);
    EXPECT_EQ(grown.damage_types[1].amount_factor, 1.0f); // appended entries are plain
}

TEST(FilmDamage, WritesJitterAroundTheListAndVersionsTheFirstPatchOnly) {
    const std::string text = writeDoc(sectionWith({kind("dust", 1), kind("hairs", 1)}));
    const auto jitter = text.find("\"period_jitter\"");
    const auto list = text.find("\"damage_types\"");
    // The keys must appear in the order in which they are serialized. find() gives npos, the
    // largest value, for a key that is not there, so a missing period_jitter fails this comparison
    // too.
    EXPECT_LT(jitter, list);
    EXPECT_LT(list, text.find("\"amount_jitter\""));
    EXPECT_LT(text.find("\"amount_jitter\""), text.find("\"freeze\""));
    // Two patches are written, yet the version appears once, by the same once-per-archive rule as
    // for the curves.
    EXPECT_EQ(countOf(text, "\"cereal_class_version\": 2"), 1u);
    EXPECT_EQ(text.find("amount_factor"), std::string::npos);
}

// The id decides: "hairs" is already at index 1 and is replaced there as a whole, unsaved factor
// included, while "mould" matches nothing and goes to the end. The order of the other entries
// stays as it was.
TEST(FilmDamage, SetPatchReplacesInPlaceOrAppends) {
    FilmDamage section = sectionWith({kind("dust", 1), kind("hairs", 1), kind("scratches", 1)});
    PatchState hairs = kind("hairs", 0.5f);
    hairs.name = "Long hairs";
    hairs.enabled = false;
    section.setPatch(hairs);
    section.setPatch(kind("mould", 2.0f));
    const auto patches = section.patches();
    ASSERT_EQ(patches.size(), 4u);
    EXPECT_EQ(patches[0].id, "dust");
    EXPECT_EQ(patches[1].name, "Long hairs");
    EXPECT_EQ(patches[1].amount_factor, 0.5f);
    EXPECT_FALSE(patches[1].enabled);
    EXPECT_EQ(patches[2].id, "scratches");
    EXPECT_EQ(patches[3].id, "mould");
    EXPECT_EQ(patches[3].id_hash(), lumivant::fnv1a_hash("mould"));
}

TEST(FilmDamage, CopiesTakeTheSourcesEntriesAndSelfAssignmentKeepsThem) {
    FilmDamage source = sectionWith({kind("x", 3.0f)});
    source.freeze = true;
    const FilmDamage copy(source);
    ASSERT_EQ(copy.patchCount(), 1u);
    EXPECT_EQ(copy.damage_types[0].amount_factor, 3.0f);
    EXPECT_TRUE(copy.freeze);

    // The alias names the source itself, so assignment and copyFrom() both get the target as their
    // source. Clearing the list before reading it would lose the entry, and taking a non-recursive
    // lock twice would hang.
    FilmDamage& alias = source;
    source = alias;
    EXPECT_EQ(source.patchCount(), 1u);
    source.copyFrom(alias);
    EXPECT_EQ(source.patchCount(), 1u);
}

// The threads copy in opposite directions, so an assignment that held one section's lock while
// waiting for the other's could block both for good. Such a deadlock shows as a test that never
// gets past the joins, not as a failed expectation. The many rounds make an overlap likely.
TEST(FilmDamage, CrossAssignmentOnTwoThreadsNeverDeadlocks) {
    FilmDamage a = sectionWith({kind("a", 1)});
    FilmDamage b = sectionWith({kind("b", 1), kind("c", 1)});
    Overscan oa, ob;
    std::thread left([&] {
        for (int i = 0; i < 20000; ++i) {
            a = b;
            oa = ob;
        }
    });
    std::thread right([&] {
        for (int i = 0; i < 20000; ++i) {
            b = a;
            ob = oa;
        }
    });
    left.join();
    right.join();
    // The lists start with one and two entries. Once one whole assignment has run they are equal,
    // and every later one keeps them so, whichever thread came first. This holds only if an
    // assignment is a single step as seen by the other thread.
    EXPECT_EQ(a.patches().size(), b.patches().size());
}

TEST(Overscan, SavesTheDefaultIdsAndKeepsUnknownOnes) {
    const std::string text = writeDoc(Overscan{});
    EXPECT_NE(text.find("\"id\": \"film_gates_academy_super_35mm_137\""), std::string::npos);
    EXPECT_NE(text.find("\"gate_shape_id\": \"film_gate_neat_normal\""), std::string::npos);
    Overscan written;
    // Loading and copying do not check the id against the known gates or fall back to the default,
    // so a document naming an unknown gate keeps that name.
    written.id = "no_such_gate";
    written.perforation_mode = perforation_mode::off;
    written.exposure = -0.5f;
    Overscan read;
    readDoc(writeDoc(written), read);
    EXPECT_EQ(read.id, "no_such_gate");
    EXPECT_EQ(read.perforation_mode, perforation_mode::off);
    EXPECT_EQ(read.exposure, -0.5f);
    Overscan copied(written);
    EXPECT_EQ(copied.id, "no_such_gate");
}

TEST(Sections, SplitToningHasNoIncludeWhileColorHeadHasBoth) {
    const std::string toning = writeDoc(SplitToning{});
    const std::string head = writeDoc(ColorHead{});
    EXPECT_NE(toning.find("\"enabled\""), std::string::npos);
    EXPECT_EQ(toning.find("include"), std::string::npos);
    EXPECT_EQ(head.find("include"), std::string::npos);
    // The member exists and is on by default, but the document checked above does not mention it,
    // so a load cannot change it.
    EXPECT_TRUE(ColorHead{}.include);
    // Print turns compression off in its nested print media, whereas a FilmProfile by itself has
    // it on; the two defaults must not be merged.
    const Json print = Json::parse(writeDoc(Print{}))["doc"];
    EXPECT_FALSE(print["print_media"]["compression_enabled"].get<bool>());
    EXPECT_TRUE(Json::parse(writeDoc(FilmProfile{}))["doc"]["compression_enabled"].get<bool>());
}

} // namespace

namespace {

// Has just the two members assign_profile() needs here, so the test depends on no real profile
// record.
struct ProfileRecordLike {
    std::string id = "ilford-hp5";
    std::string local_path = "/film/hp5.cube";
};

TEST(CLutFile, AssignProfileTakesIdHashAndLocalPathOfTheRecord) {
    CLutFile file;
    // Set before the assignment to show that taking over a profile leaves the folder paths alone.
    file.set_cache_dir_path("/cache");
    file.assign_profile(ProfileRecordLike{});
    EXPECT_EQ(file.get_id(), "ilford-hp5");
    EXPECT_EQ(file.id_hash, lumivant::fnv1a_hash("ilford-hp5"));
    EXPECT_EQ(file.local_path, "/film/hp5.cube");
    EXPECT_EQ(file.get_cache_dir_path(), "/cache");
}

} // namespace
