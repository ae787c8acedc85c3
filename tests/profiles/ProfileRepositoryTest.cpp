/*
 * Checks how the effect profile lists (bloom, grain, halation, film damage) are read, chosen and
 * searched. Lists are built in memory, turned into text by write_profile_list, and then either
 * read back from a stream or put into a temporary bundle folder from which load_profile_repository
 * loads them. listFor picks a list by kind, and findById and findEqual search within it. Failures
 * come back as error values: 400 for text that cannot be read, 602 for a list or item that is not
 * there. The last test runs the same lookups on the installed index files.
 */
#include "profiles/ProfileRepositoryJson.h" // cereal's JSON archive first

#include "ProfileFixtures.h"
#include "support/TestEnvironment.h"
#include "tools/effect_profiles/EffectLooks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace lumivant::states {
namespace {

using detail::BloomProfileList;
using detail::FilmDamageProfileList;
using detail::GrainProfileList;

// The text comes from the application's own writer, so the class-version members that the reader
// expects need not be spelled out by hand.
template <class List> std::string indexText(const List& list) {
    std::ostringstream out;
    write_profile_list(list, out);
    return out.str();
}

template <class Section> detail::ProfileItem<Section> item(std::string id, const Section& section = Section()) {
    // The id is used for the caption before it is moved from. Braced initialisers run from left to
    // right, so these two must keep their order.
    return {id + " caption", std::move(id), section};
}

// The amounts 10 and 40 lie far apart, so the tolerance of findEqual cannot confuse the items and
// each can be recognised after reading.
GrainProfileList twoGrains() {
    GrainProfileList list;
    Grain fine;
    fine.amount.value = 10.0f;
    Grain coarse;
    coarse.amount.value = 40.0f;
    list.profiles = {item("fine", fine), item("coarse", coarse)};
    return list;
}

// Parses a string through a stream and returns the reader's error; it is not the file helper
// test::readText.
template <class List> Error readText(List& list, const std::string& text) {
    std::istringstream in(text);
    return read_profile_list(list, in);
}

// A bundle folder with the given index files (relative paths below the profiles folder).
fs::path bundleWith(const std::vector<std::pair<std::string, std::string>>& files) {
    // A new folder on each call, so that index files of an earlier bundle cannot serve as a
    // fallback.
    const fs::path bundle = test::makeTempDir("bundle");
    for (const auto& [relative, text] : files) {
        const fs::path path = bundle / "Contents/Resources/profiles" / relative;
        // An output stream creates no folders, so the effect's folder has to be there before the
        // file is written.
        fs::create_directories(path.parent_path());
        test::writeText(path, text);
    }
    return bundle;
}

// A file name is made of the kind and the group: ProfileKind::none adds nothing, the others put
// cinematic_ or photo_ in front. The group is film for bloom, grain and halation but dirt for film
// damage, whose folder is called damage.
TEST(ProfileRepositoryTest, IndexPathsPerEffectAndKind) {
    EXPECT_EQ(profile_index_path<Bloom>("/app", ProfileKind::none), "/app/Contents/Resources/profiles/bloom/index_film.json");
    EXPECT_EQ(profile_index_path<Grain>("/app", ProfileKind::cinematic),
              "/app/Contents/Resources/profiles/grain/index_cinematic_film.json");
    EXPECT_EQ(profile_index_path<Halation>("/app", ProfileKind::photo),
              "/app/Contents/Resources/profiles/halation/index_photo_film.json");
    EXPECT_EQ(profile_index_path<FilmDamage>("/app", ProfileKind::photo),
              "/app/Contents/Resources/profiles/damage/index_photo_dirt.json");
}

TEST(ProfileRepositoryTest, KindsFallBackToTheKindLessList) {
    BloomProfileList kindless;
    // default_id is used only as a mark that tells which file a list came from; these lists hold
    // no items.
    kindless.default_id = "kindless";
    FilmDamageProfileList dirt;
    dirt.default_id = "dirt";
    FilmDamageProfileList photo;
    photo.default_id = "photo";

    // Only the kind-less bloom file: every kind gets a copy of it.
    const profile_repository<Bloom> bloom(load_profile_repository<Bloom>(bundleWith({{"bloom/index_film.json", indexText(kindless)}})));
    for (const std::int32_t kind : {ProfileKind::none, ProfileKind::cinematic, ProfileKind::photo}) {
        auto list = bloom.listFor(kind);
        ASSERT_TRUE(list.has_value()) << kind;
        EXPECT_EQ(list->default_id, "kindless") << kind;
    }

    const fs::path both = bundleWith({{"damage/index_dirt.json", indexText(dirt)}, {"damage/index_photo_dirt.json", indexText(photo)}});
    const profile_repository<FilmDamage> withPhoto(load_profile_repository<FilmDamage>(both));
    EXPECT_EQ(withPhoto.listFor(ProfileKind::photo)->default_id, "photo");
    EXPECT_EQ(withPhoto.listFor(ProfileKind::none)->default_id, "dirt");
    // Cinematic has no file here and goes to the kind-less list, not to the photo list that is
    // also loaded.
    EXPECT_EQ(withPhoto.listFor(ProfileKind::cinematic)->default_id, "dirt");

    const profile_repository<FilmDamage> kindlessOnly(
        load_profile_repository<FilmDamage>(bundleWith({{"damage/index_dirt.json", indexText(dirt)}})));
    EXPECT_EQ(kindlessOnly.listFor(ProfileKind::photo)->default_id, "dirt");

    // A photo list without a kind-less one serves only the photo kind.
    const profile_repository<FilmDamage> photoOnly(
        load_profile_repository<FilmDamage>(bundleWith({{"damage/index_photo_dirt.json", indexText(photo)}})));
    EXPECT_EQ(photoOnly.listFor(ProfileKind::photo)->default_id, "photo");
    EXPECT_EQ(photoOnly.listFor(ProfileKind::none).error().value(), 602);
}

TEST(ProfileRepositoryTest, MissingRepositoryNamesTheGroup) {
    // Loading from an empty bundle does not fail by itself; the error comes when a list is asked
    // for. Its message names the group, film or dirt, and not the effect.
    const fs::path empty = test::makeTempDir("bundle");
    auto grain = profile_repository<Grain>(load_profile_repository<Grain>(empty)).listFor(ProfileKind::none);
    ASSERT_FALSE(grain.has_value());
    EXPECT_EQ(grain.error().value(), 602);
    EXPECT_EQ(grain.error().message(), "Lumivant error: Could not find profile repository: film");
    auto damage = profile_repository<FilmDamage>(load_profile_repository<FilmDamage>(empty)).listFor(ProfileKind::photo);
    ASSERT_FALSE(damage.has_value());
    EXPECT_EQ(damage.error().message(), "Lumivant error: Could not find profile repository: dirt");
}

TEST(ProfileRepositoryTest, UnreadableFileIsLoggedAndLeavesTheFallback) {
    FilmDamageProfileList dirt;
    dirt.default_id = "dirt";
    // The photo index breaks off inside its object and cannot be parsed, while the kind-less one
    // is whole.
    const fs::path bundle =
        bundleWith({{"damage/index_dirt.json", indexText(dirt)}, {"damage/index_photo_dirt.json", "{\"dirt\": {\"name\": 3"}});
    // The error is printed while the repository loads, so the capture has to start before the
    // repository is built.
    testing::internal::CaptureStdout();
    const profile_repository<FilmDamage> repository(load_profile_repository<FilmDamage>(bundle));
    const std::string logged = testing::internal::GetCapturedStdout();
    // A file that fails to load leaves no entry for its kind, so listFor goes on to the kind-less
    // list.
    EXPECT_EQ(repository.lists().count(ProfileKind::photo), 0u);
    EXPECT_EQ(repository.listFor(ProfileKind::photo)->default_id, "dirt");
    EXPECT_NE(logged.find("*ERROR*"), std::string::npos);
    EXPECT_NE(logged.find("index_photo_dirt.json"), std::string::npos);
}

TEST(ProfileRepositoryTest, ReadingFollowsTheArchiveRules) {
    // Each case edits its own copy of this one valid document, so a refusal can only come from the
    // edit.
    const nlohmann::json valid = nlohmann::json::parse(indexText(twoGrains()));
    using Edit = void (*)(nlohmann::json&);
    struct Case {
        const char* what;
        Edit edit;
        bool reads;
    };
    // cereal takes a type's version from the first object of that type it meets, so the second
    // item may lack the member while the first item and the list may not. A revision has to be a
    // whole number that fits its field: 1.5, the text 1 and 4294967296, which is 2 to the power of
    // 32, are all refused.
    const Case cases[] = {
        {"as written", [](nlohmann::json&) {}, true},
        {"version missing in the second item", [](nlohmann::json& j) { j["film"]["profiles"][1].erase("cereal_class_version"); }, true},
        {"unknown members and another root member",
         [](nlohmann::json& j) {
             // Members are looked up by name, so an extra one inside the list and a second root
             // object beside it are passed over.
             j["film"]["comment"] = "x";
             j["bloom"] = nlohmann::json::object();
         },
         true},
        {"version missing in the first item", [](nlohmann::json& j) { j["film"]["profiles"][0].erase("cereal_class_version"); }, false},
        {"version missing in the list", [](nlohmann::json& j) { j["film"].erase("cereal_class_version"); }, false},
        {"revision 1.5", [](nlohmann::json& j) { j["film"]["revision"] = 1.5; }, false},
        {"revision as a string", [](nlohmann::json& j) { j["film"]["revision"] = "1"; }, false},
        {"revision beyond 32 bits", [](nlohmann::json& j) { j["film"]["revision"] = 4294967296LL; }, false},
        {"name as a number", [](nlohmann::json& j) { j["film"]["name"] = 3; }, false},
        {"root named after the folder",
         [](nlohmann::json& j) {
             // The root has to carry the group name film, although the index file of this effect
             // lies in the grain folder.
             j["grain"] = j["film"];
             j.erase("film");
         },
         false},
        {"profiles missing", [](nlohmann::json& j) { j["film"].erase("profiles"); }, false},
    };
    for (const Case& c : cases) {
        nlohmann::json text = valid; // nlohmann writes members sorted: another order than cereal's
        c.edit(text);
        GrainProfileList list;
        const Error read = readText(list, text.dump());
        // Every refusal has the one code 400; what was wrong is told only by the message, which
        // therefore must not be empty.
        EXPECT_EQ(read.value(), c.reads ? 0 : 400) << c.what << ": " << read.message();
        if (c.reads) {
            ASSERT_EQ(list.profiles.size(), 2u) << c.what;
            EXPECT_EQ(list.profiles[1].id, "coarse") << c.what;
            EXPECT_FLOAT_EQ(list.profiles[1].profile.amount.value, 40.0f) << c.what;
            // Reading also builds the id index: two distinct ids give two entries. A refused text
            // has to leave it empty, so that nothing half read can be found by id.
            EXPECT_EQ(list.id_index.size(), 2u) << c.what;
        } else {
            EXPECT_FALSE(read.message().empty()) << c.what;
            EXPECT_TRUE(list.id_index.empty()) << c.what;
        }
    }
    // Some editors save a UTF-8 byte-order mark before the text.
    GrainProfileList marked;
    EXPECT_EQ(readText(marked, "\xEF\xBB\xBF" + valid.dump()).value(), 0) << "a byte-order mark before the text";
    EXPECT_EQ(marked.profiles.size(), 2u);
    GrainProfileList list;
    EXPECT_EQ(readText(list, "not json").value(), 400);
    // Effect index files are outside input: deep nesting is refused before the parser recurses.
    const Error deep = readText(list, std::string(300'000, '['));
    EXPECT_EQ(deep.value(), 400);
    // An ordinary parse error has the code 400 as well, so only the message shows that the depth
    // check answered.
    EXPECT_NE(deep.message().find("nested too deeply"), std::string::npos) << deep.message();
}

TEST(ProfileRepositoryTest, FileNamesAreKeptButTheRootIsTheGroup) {
    GrainProfileList written = twoGrains();
    written.name = "my grains";
    // Were this name written as the root, the reader, which looks for film, would refuse the text
    // with 400.
    written.group_name = "other";
    written.revision = 7;
    GrainProfileList list; // written and read under the group constant, whatever the list says
    ASSERT_TRUE(readText(list, indexText(written)).ok());
    EXPECT_EQ(list.name, "my grains");
    EXPECT_EQ(list.group_name, "other");
    EXPECT_EQ(list.revision, 7);
}

TEST(ProfileRepositoryTest, FindByIdAndFindEqual) {
    GrainProfileList written = twoGrains();
    Grain again;
    again.amount.value = 10.0f;
    written.profiles.push_back(item("fine", again)); // same id and section as the first
    written.profiles.push_back(item("", Grain()));    // unnamed items stay
    GrainProfileList list;
    ASSERT_TRUE(readText(list, indexText(written)).ok());
    // Duplicates survive writing and reading. The positions are now 0 fine, 1 coarse, 2 fine again
    // and 3 the item with the empty id.
    ASSERT_EQ(list.profiles.size(), 4u);

    auto fine = list.findById("fine");
    ASSERT_TRUE(fine.has_value());
    // The index holds one position for each id hash. The id fine stands at 0 and 2, and the later
    // position replaces the earlier one.
    EXPECT_EQ(list.id_index.at(fnv1a_hash("fine")), 2u); // the later item with the id
    EXPECT_EQ(list.findById("coarse")->profile.amount.value, 40.0f);
    EXPECT_EQ(list.findById("").value().id, "");
    EXPECT_EQ(list.findById("missing").error().value(), 602);
    // Unlike a missing list, a missing item brings no text of its own, so a caller that shows the
    // error has to name the item itself.
    EXPECT_EQ(list.findById("missing").error().message(), "Unknown error");

    // Within the section's tolerance the first equal item in file order answers.
    detail::ProfileItem<Grain> probe;
    // The probe's name and id stay empty, as only the section is compared. An amount of 10.004 is
    // 0.004 away from 10 and still matches; 11 below does not.
    probe.profile.amount.value = 10.004f;
    auto equal = list.findEqual(probe);
    ASSERT_TRUE(equal.has_value());
    EXPECT_EQ(equal->name, "fine caption");
    EXPECT_FLOAT_EQ(equal->profile.amount.value, 10.0f);
    probe.profile.amount.value = 11.0f;
    EXPECT_EQ(list.findEqual(probe).error().value(), 602);

    GrainProfileList none;
    // A list without items is valid text, and both searches on it answer with an error.
    ASSERT_TRUE(readText(none, indexText(GrainProfileList())).ok());
    EXPECT_EQ(none.findById("fine").error().message(), "Unknown error");
    EXPECT_EQ(none.findEqual(probe).error().value(), 602);
}

TEST(ProfileRepositoryTest, CallersGetCopies) {
    GrainProfileList written = twoGrains();
    written.default_id = "fine";
    const profile_repository<Grain> repository(load_profile_repository<Grain>(bundleWith({{"grain/index_film.json", indexText(written)}})));
    auto copy = repository.listFor(ProfileKind::none);
    ASSERT_TRUE(copy.has_value());
    // The edits go as far as clearing the items, so any data shared with the repository would show
    // in the second list below.
    copy->default_id = "changed";
    copy->profiles[0].profile.amount.value = 99.0f;
    copy->profiles.clear();
    auto again = repository.listFor(ProfileKind::none);
    EXPECT_EQ(again->default_id, "fine");
    ASSERT_EQ(again->profiles.size(), 2u);
    EXPECT_FLOAT_EQ(again->profiles[0].profile.amount.value, 10.0f);
    // The copy brings its id index along, so searching by id works on it as on the original.
    EXPECT_EQ(again->findById("coarse")->id, "coarse");
}

// The index files installed with the application: every list loads, names a default it holds, has
// distinct ids, and no two of its looks are the same setting.
template <class T> void checkInstalled(std::int32_t kind, std::size_t minimum) {
    const profile_repository<T> repository(load_profile_repository<T>(LUMIVANT_APPLICATION_DIR));
    auto list = repository.listFor(kind);
    ASSERT_TRUE(list.has_value()) << list.error().message();
    // A lower bound, so looks can be added to the installed files without changing the tests.
    ASSERT_GE(list->profiles.size(), minimum);
    EXPECT_TRUE(list->findById(list->default_id).has_value()) << list->default_id;
    std::set<std::string> ids;
    for (const auto& look : list->profiles) {
        // The second member of the result is false when the set already holds the id.
        EXPECT_TRUE(ids.insert(look.id).second) << look.id;
        EXPECT_FALSE(look.name.empty());
        EXPECT_TRUE(look.profile.enabled) << look.id;
        // findEqual answers with the first equal item. A look within the tolerance of an earlier
        // one therefore gets the earlier id back and fails the comparison below. Name and id are
        // left empty because they play no part in the match.
        auto equal = list->findEqual({"", "", look.profile});
        ASSERT_TRUE(equal.has_value()) << look.id;
        EXPECT_EQ(equal->id, look.id) << "two looks are the same setting";
    }
}

TEST(ProfileRepositoryTest, InstalledIndexFilesLoad) {
    checkInstalled<Bloom>(ProfileKind::none, 4);
    checkInstalled<Grain>(ProfileKind::none, 4);
    checkInstalled<Halation>(ProfileKind::none, 4);
    checkInstalled<FilmDamage>(ProfileKind::photo, 3);
    checkInstalled<FilmDamage>(ProfileKind::none, 3);
    const profile_repository<FilmDamage> damage(load_profile_repository<FilmDamage>(LUMIVANT_APPLICATION_DIR));
    // The installed file has to agree with the looks defined in the tools code, so a new default
    // there needs a newly written index file.
    EXPECT_EQ(damage.listFor(ProfileKind::photo)->default_id, tools::photoDamageLooks().default_id);
    // The list is a temporary that is gone after this statement, so the patches are held by value.
    const auto patches = damage.listFor(ProfileKind::photo)->profiles.front().profile.patches();
    // Ends the test when the count is wrong, since the lines below index up to 2.
    ASSERT_EQ(patches.size(), 3u);
    EXPECT_EQ(patches[0].id, "dust");
    EXPECT_EQ(patches[2].id, "scratches");
    EXPECT_FALSE(patches[2].random_angle); // the kind's own switches, kept by position
}

} // namespace
} // namespace lumivant::states
