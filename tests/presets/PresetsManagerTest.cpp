// The presets manager over folders of our own: loading, categories, sort orders, saving,
// deleting and the start-up repair of the stored keys.
#include "state/presets/PresetFile.h"
#include "state/presets/PresetsManager.h"

#include "app/Settings.h"
#include "app/UIState.h"
#include "app/UIStateStore.h"

#include "PresetTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace lumivant;
namespace fs = std::filesystem;

namespace {

// Builds a list entry with no file behind it. The path joins caption and time, so the many
// "Original" entries below, which differ only in time, still have different paths.
PresetEntryPtr entry(const std::string& caption, const std::string& time = "0") {
    auto preset = std::make_shared<PresetEntry>();
    preset->caption = caption;
    preset->time = time;
    preset->path = "/p/" + caption + time;
    return preset;
}

std::vector<std::string> captions(const PresetsState& list) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.size(); ++i) out.push_back(list[i].caption);
    return out;
}

// Gives each test its own three folders with four readable presets: two branded, one user and one
// imported. The branded folder also gets a preset that cannot be parsed and a file with another
// extension, so it holds four files but yields two presets. Tests below rely on both numbers.
class Manager : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path root = test::makeTempDir("presets-manager");
        for (const char* name : {"branded", "user", "imported"}) fs::create_directories(root / name);
        branded = (root / "branded").string();
        user = (root / "user").string();
        imported = (root / "imported").string();
        writePreset(branded, "Original");
        writePreset(branded, "Portrait");
        writePreset(user, "Mine");
        writePreset(imported, "From A Friend");
        test::writeText(branded + "/broken.lvpreset", "{");
        test::writeText(branded + "/ignored.txt", "{}");
    }

    // The assertion leaves only this helper when it fails; SetUp carries on and the test is still
    // marked as failed.
    void writePreset(const std::string& dir, const std::string& caption) {
        PresetEntry record;
        record.caption = caption;
        ASSERT_TRUE(preset_file::write(record, dir + "/" + caption + ".lvpreset"));
    }

    std::string branded, user, imported;
    // Tests push UI states through this after passing it to init. As a fixture member it outlives
    // the manager, which is local to each test body.
    rx::PublishSubject<UIState> uiSubject;
};

TEST(PresetSort, OriginalFirstInEveryOrderAndBytewiseNames) {
    for (const std::string key : {"name_ascending", "name_descending", "date_ascending", "date_descending"}) {
        // Built anew for each key, so no sort starts from the result of the one before. "Original"
        // has the smallest time, so only date_descending would put it first by plain comparison;
        // by name it falls between "Mono" and "Zebra", and with the newest first it would be last.
        PresetsState list({entry("apple", "3"), entry("Original", "1"), entry("Zebra", "2"), entry("Mono", "4")});
        PresetsManager::sortPresets(list, key);
        EXPECT_EQ(list[0].caption, "Original") << key;
    }
    // Bytewise order puts capitals before small letters, so "Zebra" precedes "apple", and a prefix
    // precedes the longer name, so "Zeb" precedes "Zebra". Descending reverses these three but
    // leaves "Original" in front.
    PresetsState list({entry("apple"), entry("Zebra"), entry("Original"), entry("Zeb")});
    PresetsManager::sortPresets(list, "name_ascending");
    EXPECT_EQ(captions(list), (std::vector<std::string>{"Original", "Zeb", "Zebra", "apple"}));
    PresetsManager::sortPresets(list, "name_descending");
    EXPECT_EQ(captions(list), (std::vector<std::string>{"Original", "apple", "Zebra", "Zeb"}));

    // The date keys run opposite to the stored times: date_ascending puts the largest time first,
    // 1765000100, then 1765000000, then 1764000000. Swapping them to match their names would
    // reverse the order users see.
    PresetsState dated({entry("a", "1765000000"), entry("b", "1765000100"), entry("c", "1764000000")});
    PresetsManager::sortPresets(dated, "date_ascending"); // "Newer First"
    EXPECT_EQ(captions(dated), (std::vector<std::string>{"b", "a", "c"}));
    PresetsManager::sortPresets(dated, "date_descending");
    EXPECT_EQ(captions(dated), (std::vector<std::string>{"c", "a", "b"}));

    // An unknown key leaves the list exactly as it was; not even "Original" is moved to the front.
    PresetsState unknown({entry("b"), entry("Original"), entry("a")});
    PresetsManager::sortPresets(unknown, "by_colour");
    EXPECT_EQ(captions(unknown), (std::vector<std::string>{"b", "Original", "a"}));
}

// Two "Original" entries must compare as equal, neither before the other, or std::sort has no
// valid ordering to work with. Forty of them take the sort beyond the short ranges that common
// implementations handle by plain insertion.
TEST(PresetSort, ManyOriginalsSortWithoutBreakingTheOrdering) {
    std::vector<PresetEntryPtr> entries;
    for (int i = 0; i < 40; ++i) entries.push_back(entry("Original", std::to_string(i)));
    entries.push_back(entry("Alpha"));
    entries.push_back(entry("Beta"));
    PresetsState list(entries);
    for (const std::string key : {"name_ascending", "name_descending", "date_ascending", "date_descending"}) {
        PresetsManager::sortPresets(list, key); // a non-strict test crashes std::sort (or trips debug checks)
        for (int i = 0; i < 40; ++i) EXPECT_EQ(list[i].caption, "Original");
    }
}

TEST(PresetOptions, IndexesAndKeys) {
    // Positions count from 0 in the order of the options, and a key that is not among them gives
    // -1.
    EXPECT_EQ(PresetsManager::sortIndex("date_descending"), 3);
    EXPECT_EQ(PresetsManager::sortIndex(""), -1);
    EXPECT_EQ(PresetsManager::categoryIndex("imported_presets"), 3);
    EXPECT_EQ(PresetsManager::categoryOptions()[0].caption, "Lumivant\u2122");
    EXPECT_EQ(PresetsManager::sortKeyAt(0), "name_ascending");
    // Capture starts here because the next two calls each log an error. 4 is just past
    // date_descending at 3, and -1 is what an unknown key yields, so feeding a failed search back
    // in gives an empty key.
    test::ConsoleCapture console;
    EXPECT_EQ(PresetsManager::sortKeyAt(4), "");
    EXPECT_EQ(PresetsManager::categoryKeyAt(-1), "");
    EXPECT_NE(console.text().find("*ERROR* [Preset Mgr] Sort Index is invalid"), std::string::npos) << console.text();
    EXPECT_NE(console.text().find("*ERROR* [Preset Mgr] Category Index is invalid"), std::string::npos);
}

TEST_F(Manager, LoadsFoldersByKindAndListsCategories) {
    PresetsManager manager(branded, user, imported);
    std::vector<std::size_t> published;
    // Subscribed before init so that every publication is recorded. The single value 4 expected
    // below means init publishes once, after all three folders are read, and subscribers never see
    // a half-loaded list.
    auto all = manager.allPresetsSubject().subscribe([&](const PresetsState& s) { published.push_back(s.size()); });
    test::ConsoleCapture console;
    manager.init(&uiSubject);
    EXPECT_NE(console.text().find("Error loading preset " + branded + "/broken.lvpreset"), std::string::npos);
    // The full list runs imported, user, branded, not in the order of the constructor's arguments.
    // The broken file is logged and left out without stopping the load.
    ASSERT_EQ(manager.allPresets().size(), 4u);
    EXPECT_EQ(manager.allPresets()[0].kind, PresetsManager::importedKind);
    EXPECT_EQ(manager.allPresets()[1].kind, PresetsManager::userKind);
    EXPECT_EQ(manager.allPresets()[2].kind, PresetsManager::brandedKind);
    EXPECT_EQ(published, std::vector<std::size_t>{4});

    UIState state;
    // The selection reaches the manager only through the subject: onNext makes it filter and sort
    // the visible list again.
    state.editor.selection.presetCategory = "branded_presets";
    state.editor.selection.presetSorting = "name_descending";
    uiSubject.onNext(state);
    EXPECT_EQ(captions(manager.visiblePresets()), (std::vector<std::string>{"Original", "Portrait"}));

    // Favourites are matched by path across all three folders. With an unknown sorting they keep
    // the order of the full list, so "Portrait" comes last although it is the first favourite.
    state.editor.selection.presetCategory = "favorite_presets";
    state.editor.selection.presetSorting = "unknown";
    Settings::instance().favorites.presets = {branded + "/Portrait.lvpreset", imported + "/From A Friend.lvpreset",
                                             user + "/Mine.lvpreset"};
    uiSubject.onNext(state);
    EXPECT_EQ(captions(manager.visiblePresets()), (std::vector<std::string>{"From A Friend", "Mine", "Portrait"}));
    // Settings is shared by the whole process, so favourites left here would reach later tests.
    Settings::instance().favorites.presets.clear();

    EXPECT_TRUE(manager.updateVisiblePresets("no_such_category", "name_ascending").empty());

    EXPECT_TRUE(manager.isBrandedPreset(branded + "/Original.lvpreset"));
    EXPECT_FALSE(manager.isUserPreset(branded + "/Original.lvpreset"));
    // A path that was never loaded counts as a user preset, while an empty path does not.
    EXPECT_TRUE(manager.isUserPreset("/not/loaded.lvpreset"));
    EXPECT_FALSE(manager.isUserPreset(""));
}

TEST_F(Manager, SavingNamesFilesAndRefusesBrandedKind) {
    PresetsManager manager(branded, user, imported);
    manager.init(&uiSubject);
    PresetEntry preset = preset_file::makeEmpty();
    preset.caption = "Night Walk";
    preset.kind = PresetsManager::brandedKind;
    {
        test::ConsoleCapture console;
        EXPECT_FALSE(manager.savePreset(preset));
        EXPECT_NE(console.text().find("Invalid new preset type branded_preset"), std::string::npos);
    }
    // Two presets, the broken file and the text file: the refused save has added nothing to the
    // branded folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(branded), fs::directory_iterator()), 4);

    preset.kind = PresetsManager::userKind;
    // A fixed time makes the file name predictable and forces the second save of the same caption
    // to collide with the first.
    manager.setTimeOfDaySource([] { return std::string("16:55:06"); });
    ASSERT_TRUE(manager.savePreset(preset));
    ASSERT_TRUE(manager.savePreset(preset)); // same caption, same second: a second file
    ASSERT_EQ(manager.allPresets().size(), 6u);
    // New presets are appended after the four loaded ones, so the two saves are at 4 and 5. The
    // reference is taken after both and last used before the next save changes the list again.
    const PresetEntry& saved = manager.allPresets()[4];
    // FNV-1a (64 bits) of "Night Walk16:55:06", worked out beside the code: digits only, so the
    // name is valid on FAT, exFAT and network shares (no ':').
    EXPECT_EQ(fs::path(saved.path).filename(), "7321808733489046301.lvpreset");
    // When the name is taken, the stem gets the suffix "-2" and the first file stays in place.
    EXPECT_EQ(fs::path(manager.allPresets()[5].path).filename(), "7321808733489046301-2.lvpreset");
    EXPECT_EQ(fs::path(saved.path).parent_path(), fs::path(user));
    EXPECT_NE(saved.path, manager.allPresets()[5].path);
    EXPECT_TRUE(fs::exists(manager.allPresets()[5].path));
    EXPECT_FALSE(saved.time.empty());
    EXPECT_TRUE(saved.fileTime.isValid());

    preset.kind = PresetsManager::importedKind;
    ASSERT_TRUE(manager.savePreset(preset));
    EXPECT_EQ(fs::path(manager.allPresets()[6].path).parent_path(), fs::path(imported));
}

// The stem is the hash as an unsigned decimal number. Two of the values below exceed the signed
// 64-bit range, so a signed conversion would turn them into names with a minus sign. With caption
// and time both empty no byte is mixed in, and the starting value comes out unchanged.
TEST(PresetFileStem, IsTheHashOfCaptionAndTimeTogether) {
    // Reference values of 64-bit FNV-1a, worked out beside the code.
    struct Case {
        const char* caption;
        const char* time;
        const char* stem;
    };
    for (const Case& c : {Case{"Night Walk", "16:55:06", "7321808733489046301"},
                          Case{"a", "", "12638187200555641996"},   // the published test vector 0xaf63dc4c8601ec8c
                          Case{"", "", "14695981039346656037"}}) { // the offset basis
        EXPECT_EQ(PresetsManager::fileStem(c.caption, c.time), c.stem) << c.caption << c.time;
    }
}

TEST_F(Manager, DeletingOnlyLoadedUserPresetsInsideTheirFolder) {
    PresetsManager manager(branded, user, imported);
    manager.init(&uiSubject);
    // Selects the user's own presets, of which "Mine" is the only one, so the visible list must be
    // empty once it is deleted, although the imported preset is still loaded.
    manager.updateVisiblePresets("my_presets", "name_ascending");
    int allPublished = 0, visiblePublished = 0;
    auto a = manager.allPresetsSubject().subscribe([&](const PresetsState&) { ++allPublished; });
    auto v = manager.visiblePresetsSubject().subscribe([&](const PresetsState&) { ++visiblePublished; });

    const std::string mine = user + "/Mine.lvpreset";
    EXPECT_EQ(manager.deletePreset(branded + "/Original.lvpreset"), PresetsManager::notDeleted);
    EXPECT_TRUE(fs::exists(branded + "/Original.lvpreset"));
    // A real file beside the user folder, so the refusal cannot be explained by a missing file.
    // The path passed in begins with the user folder's name, but its ".." leads out of it.
    const std::string outside = fs::path(user).parent_path().string() + "/outside.lvpreset";
    test::writeText(outside, "x");
    EXPECT_EQ(manager.deletePreset(user + "/../outside.lvpreset"), PresetsManager::notDeleted);
    EXPECT_TRUE(fs::exists(outside));

    EXPECT_EQ(manager.deletePreset(mine), PresetsManager::deleted);
    EXPECT_FALSE(fs::exists(mine));
    EXPECT_EQ(manager.findPreset(mine), nullptr);
    EXPECT_TRUE(manager.visiblePresets().empty());

    // The entry is still in the manager's list while its file is gone, which is reported as
    // fileMissing, apart from both success and refusal.
    fs::remove(imported + "/From A Friend.lvpreset"); // removed by another program
    EXPECT_EQ(manager.deletePreset(imported + "/From A Friend.lvpreset"), PresetsManager::fileMissing);
    // Four delete calls were made, two of them refused, and each subject is expected to have
    // published four times. Publishing only after successful deletes would break both counts.
    EXPECT_EQ(allPublished, 4);
    EXPECT_EQ(visiblePublished, 4);
}

TEST(RepairPresetIndexes, UnknownKeysBecomeTheFirstOptions) {
    // A reference into the shared store, so the keys written below are the ones that
    // repairPresetIndexes reads and corrects in place.
    auto& selection = UIStateStore::instance().state().editor.selection;
    struct Case {
        std::string sorting, category, expectedSorting, expectedCategory;
    };
    // Known keys stay as they are, and unknown or empty ones fall back to the first option.
    // Matching is case-sensitive, so "Name_Ascending" counts as unknown.
    const Case cases[] = {
        {"date_descending", "my_presets", "date_descending", "my_presets"},
        {"", "gone_presets", "name_ascending", "branded_presets"},
        {"Name_Ascending", "", "name_ascending", "branded_presets"},
    };
    for (const Case& c : cases) {
        selection.presetSorting = c.sorting;
        selection.presetCategory = c.category;
        UIStateStore::instance().repairPresetIndexes();
        EXPECT_EQ(selection.presetSorting, c.expectedSorting);
        EXPECT_EQ(selection.presetCategory, c.expectedCategory);
    }
}

TEST_F(Manager, ManyPresetsLoadOnSeveralThreadsInListingOrder) {
    auto catalogue = std::make_shared<test::FakeCatalogue>();
    catalogue->films = {{"ektar-100", "Ektar 100"}};
    installProfileCatalogue(catalogue);
    const std::string many = (fs::path(user).parent_path() / "many").string();
    fs::create_directories(many);
    for (int i = 0; i < 80; ++i) {
        auto preset = std::make_shared<impl::PresetImpl>();
        preset->caption = "Look " + std::to_string(i);
        preset->film.caption = "Ektar 100";
        // Even presets carry the film's id, odd ones only its caption. The odd ones must get
        // "ektar-100" through the catalogue's search by caption while loading.
        preset->state.film.profile.id = i % 2 ? "" : "ektar-100";
        ASSERT_TRUE(impl::PresetImpl::write(preset, many + "/" + std::to_string(i) + ".lvpreset").ok());
    }
    // Cannot be parsed, so it must drop out without shifting the path or content of its
    // neighbours.
    test::writeText(many + "/bad.lvpreset", "[");
    std::vector<std::string> listed;
    // A directory is listed in no specified order, so the expected order is taken from the listing
    // itself and not from the numbers in the names. The folder must not change between this loop
    // and the load.
    for (const auto& entry : fs::directory_iterator(many))
        if (entry.path().filename() != "bad.lvpreset") listed.push_back(entry.path().string());

    PresetsManager manager(many, user, imported);
    PresetsState list;
    manager.loadPresetFolder(list, PresetsManager::brandedKind, many);
    // The catalogue is installed for the whole process. It is taken out before the assertions
    // because a failing ASSERT leaves the test at once.
    installProfileCatalogue(nullptr);
    // Sizes must match before the loop, which uses positions of one list to index the other.
    ASSERT_EQ(list.size(), listed.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].path, listed[i]);
        EXPECT_EQ(list[i].kind, PresetsManager::brandedKind);
        EXPECT_EQ(list[i].state.film.profile.id, "ektar-100"); // empty ids filled from the caption
    }
}

} // namespace
