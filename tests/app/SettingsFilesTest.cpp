/*
 * Pins down how Settings saves and loads its settings, lifecycle and favorites files, and what it
 * does when a file is missing, damaged or cannot be written. Most cases take the canonical fixture
 * text, alter it with replaced(), write it to the data home, load it into a new Settings, and
 * check the members, the log captured from stdout and the ".bad" copy of a refused file. Loading
 * also passes the undo settings to the process-wide EditHistory, so that object is shared by the
 * tests. The full-disk and kill tests run their saves in a child process that gets the parent's
 * data home, and the parent judges the file left behind. The last test checks which thread does
 * the writing.
 */
#include "app/Settings.h"
#include "session/EditHistory.h"

#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include "support/ChildRole.h"
#include "support/ConsoleCapture.h"
#include "support/PrivateMount.h"
#include "support/TestApplication.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace lumivant;
using SettingsFiles = test::DataHomeTest;

namespace {

fs::path fixture(const char* name) { return test::testDataDir() / "app" / name; }

// Changes the first occurrence only. When the text sought is absent the test is marked failed and
// the input comes back unchanged, so a fixture that has drifted cannot quietly turn a damage case
// into a plain load.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "fixture lacks: " << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Every run-time member back at its default: what a load must leave in a fresh object.
Settings withRunTimeDefaults(Settings s) {
    // The defaults come from a new object instead of literals, so changing a default needs no edit
    // here. A new run-time member must be reset in this function; a member left out is expected to
    // survive the round trip.
    const Settings fresh;
    UIState& ui = s.ui;
    ui.workspace = fresh.ui.workspace;
    ui.variantsSwitch = fresh.ui.variantsSwitch;
    ui.browser.directory.foldersMode = fresh.ui.browser.directory.foldersMode;
    ui.browser.panels.functionSaved = fresh.ui.browser.panels.functionSaved;
    ui.browser.filmPreview = fresh.ui.browser.filmPreview;
    ui.browser.filter.showRating = fresh.ui.browser.filter.showRating;
    ui.editor.selection.presetId = fresh.ui.editor.selection.presetId;
    ui.editor.selection.snapshotId = fresh.ui.editor.selection.snapshotId;
    // The panel members not reset below keep their changed values, so the round trip has to bring
    // them back from the file.
    const auto& fp = fresh.ui.editor.panels;
    auto& p = ui.editor.panels;
    p.functionSaved = fp.functionSaved;
    p.toolsSaved = fp.toolsSaved;
    p.filmstripSaved = fp.filmstripSaved;
    p.histogramSaved = fp.histogramSaved;
    p.statusBarSaved = fp.statusBarSaved;
    ui.editor.tools.sourceLocked = ui.editor.tools.filmDamageLocked = ui.editor.tools.overscanLocked = false;
    ui.editor.cropEditing = fresh.ui.editor.cropEditing;
    ui.editor.view = fresh.ui.editor.view;
    // Covers the flags that are raised for one event and then cleared, which a load must not bring
    // back.
    ui.resetOneShotFields();
    s.system.showExperimental = fresh.system.showExperimental;
    s.settingsLoaded = s.lifecycleLoaded = false;
    return s;
}

// A settings object with every member, saved or run-time, away from its default.
Settings everythingChanged() {
    // A new member should get a non-default value here: one left at its default would pass the
    // round trip even if it were never saved.
    Settings s;
    UIState& ui = s.ui;
    ui.workspace = "Editor Workspace";
    ui.variantsSwitch = false;
    // The non-ASCII path checks that such text comes through the file unchanged; the quotes in the
    // category name further down do the same for escaping.
    ui.browser.directory = {"/photos/2026", {"/b", "/a", "/photos/ünïcode"}, "folders_mode_favorites", true};
    ui.browser.panels = {"Function Projects", "Function Projects", false};
    ui.browser.filmPreview = false;
    ui.browser.projects.selectedId = "project-9";
    ui.browser.sorting.mode = "sorting_mode_rating_des";
    ui.browser.filter = {false, false, {true, false, true, false, true, false}};
    ui.browser.grid = {true, false};
    ui.browser.answeredQuestions = {{"/photos/copy", "0123456789abcdef"}, {"/photos/ünïcode", "fedcba9876543210"}};
    ui.editor.selection = {"preset-1", "sort_by_name", "category \"quoted\"", "snap-2"};
    ui.editor.panels = {"Function Snapshots", "x", "", "y", false, true, false, true, false, true};
    // These three entries replace the default list, so a load that merged the file into the
    // defaults would leave extra tools and fail the comparison.
    ui.editor.tools.open = {{"Bloom Tool", false}, {"Grain Tool", true}, {"Zeta Tool", false}};
    ui.editor.tools.largeThumbnails = true;
    ui.editor.tools.sourceLocked = ui.editor.tools.filmDamageLocked = ui.editor.tools.overscanLocked = true;
    ui.editor.cropEditing = true;
    ui.editor.view = {false, true, 3};
    ui.editor.zoomChanged = ui.editor.clearView = true;
    ui.settings = {true, false};
    // The negative coordinate stands for a window placed left of or above the origin, which has to
    // survive as a signed number.
    ui.window = {10, -20, 1280, 800, 2};
    ui.dirChosen = ui.projectChosen = ui.filterChanged = ui.browser.favoritesChanged = true;
    s.batch = {"tiff", "/exports"};
    SystemSettings& sys = s.system;
    sys.enableLog = true;
    sys.deviceId = "pthread-cpu";
    sys.preferSharedMemory = false;
    sys.undoSaveIntervalMs = 123;
    sys.undoMaxHistorySize = 45;
    sys.undoEnabled = false;
    sys.checkForUpdatesAutomatically = false;
    sys.checkForBetaUpdates = true;
    // Larger than 2147483647, so a save or load through a 32-bit integer would lose the value.
    sys.lastUpdateCheckTime = std::int64_t{9'000'000'000};
    sys.prefer16BitProcessing = true;
    sys.nativeIphone = false;
    sys.nativeRaw = false;
    sys.showWaveform = true;
    sys.highResInspector = false;
    sys.showExperimental = false;
    s.last = {"/presets/out", "/images/out", "Ann"};
    s.lifecycle = {"2.3.4", "-beta9"};
    s.favorites = {{"film-b", "film-a"}, {"preset-z", "preset-a"}};
    s.settingsLoaded = s.lifecycleLoaded = true;
    return s;
}

} // namespace

TEST_F(SettingsFiles, FreshSettingsWriteTheCanonicalFilesByteForByte) {
    const Settings s;
    s.saveAll();
    const fs::path appData = paths::appDataDir();
    for (const char* name : {"settings.json", "lifecycle.json", "favorites.json"}) {
        SCOPED_TRACE(name);
        // Compares raw text, so a change in indentation, key order or a default value fails here
        // and calls for a new fixture.
        EXPECT_EQ(test::readText(appData / name), test::readText(fixture(name)));
        EXPECT_FALSE(fs::exists(appData / (std::string(name) + ".bad")));
    }
}

TEST_F(SettingsFiles, RoundTripRestoresEverySavedMemberAndNoRunTimeMember) {
    const Settings saved = everythingChanged();
    saved.saveAll();
    Settings loaded;
    loaded.loadAll();
    EXPECT_TRUE(loaded.settingsLoaded);
    EXPECT_TRUE(loaded.lifecycleLoaded);
    // Built from the object that was saved, not from the loaded one, so a saved member the load
    // misses shows up as a difference.
    const Settings expected = withRunTimeDefaults(saved);
    EXPECT_EQ(loaded.ui, expected.ui);
    EXPECT_EQ(loaded.batch, expected.batch);
    EXPECT_EQ(loaded.system, expected.system);
    EXPECT_EQ(loaded.last, expected.last);
    EXPECT_EQ(loaded.lifecycle, expected.lifecycle);
    EXPECT_EQ(loaded.favorites, expected.favorites);
    // The three numbers are those set in everythingChanged(); loadAll() has to hand them on to the
    // history, not just store them.
    EXPECT_EQ(EditHistory::instance().settings(), (UndoSettings{123, 45, false}));

    // Saving what was loaded gives the same file again.
    const std::string first = test::readText(paths::settingsFile());
    // Catches values that load equal but are written differently, which would make the file change
    // on each start.
    loaded.save();
    EXPECT_EQ(test::readText(paths::settingsFile()), first);
}

TEST_F(SettingsFiles, DamagedSettingsFilesLoadWhatTheyCanAndKeepTheOriginal) {
    // The canonical file with a few values that show what was read.
    std::string base = test::readText(fixture("settings.json"));
    base = replaced(base, R"("mode": "")", R"("mode": "sorting_mode_time_asc")");
    base = replaced(base, R"("dest dir": "")", R"("dest dir": "/exports")");
    base = replaced(base, R"("undo save interval ms": 1000)", R"("undo save interval ms": 300)");
    base = replaced(base, R"("image export dir": "")", R"("image export dir": "/img")");
    // Runs from the "system" key up to the "last" key, trailing comma and line break included, so
    // it can be cut out or moved and still leave valid JSON. It is taken after the replacements
    // above, because it must match base as it now reads. The leading blanks are part of the search
    // text.
    const std::string systemBlock = base.substr(base.find("        \"system\": {"),
                                                base.find("        \"last\": {") - base.find("        \"system\": {"));
    // Must match the fixture to the blank, including the comma, or replaced() does not find it.
    const std::string bloomOpen = R"({
                            "key": "Bloom Tool",
                            "value": true
                        },)";

    struct Case {
        const char* name;
        std::function<std::string()> text;
        bool loads;
        std::function<void(const Settings&)> check;
    };
    // One value from each of ui, batch, system and last, so a load that stopped part-way is
    // noticed.
    auto readAll = [](const Settings& s) {
        EXPECT_EQ(s.ui.browser.sorting.mode, "sorting_mode_time_asc");
        EXPECT_EQ(s.batch.destDir, "/exports");
        EXPECT_EQ(s.system.undoSaveIntervalMs, 300);
        EXPECT_EQ(s.last.imageExportDir, "/img");
    };
    // The defaults of a new object. A text that does not parse as a whole, such as the one cut in
    // half, must leave them untouched, even if values in its intact part could have been read.
    auto readNothing = [](const Settings& s) {
        EXPECT_EQ(s.ui.browser.sorting.mode, "");
        EXPECT_EQ(s.batch.destDir, "");
        EXPECT_EQ(s.system.undoSaveIntervalMs, 1000);
    };
    const Case cases[] = {
        {"canonical", [&] { return base; }, true, readAll},
        {"any root name", [&] { return replaced(base, "\"lumivant preferences\"", "\"something else\""); }, true,
         readAll},
        {"root version 2", [&] { return replaced(base, "\"cereal_class_version\": 1", "\"cereal_class_version\": 2"); },
         true, readAll},
        {"keys reordered and extra keys",
         [&] {
             std::string t = replaced(base, systemBlock, "");
             // The block now stands before "ui", next to a key the loader does not know: members
             // are found by name, not by position, and unknown ones are skipped.
             t = replaced(t, "        \"ui\": {", systemBlock + "        \"unknown\": [1, {\"a\": 2}],\n        \"ui\": {");
             return replaced(t, R"("square": false,)", R"("extra": "x", "square": false,)");
         },
         true, readAll},
        {"version member missing",
         [&] { return replaced(base, "\"cereal_class_version\": 1,\n                    \"mode\"", "\"mode\""); }, false,
         readNothing},
        {"wrong type", [&] { return replaced(base, R"("show info": true)", R"("show info": "yes")"); }, false,
         [](const Settings& s) {
             EXPECT_EQ(s.ui.browser.sorting.mode, "sorting_mode_time_asc"); // read before the fault
             EXPECT_TRUE(s.ui.browser.grid.showInfo);
             // The batch section comes after the fault, so it is never reached. A failed settings
             // load is not rolled back: what was read before the fault stays and the rest keeps
             // its defaults.
             EXPECT_EQ(s.batch.destDir, "");
         }},
        {"empty file", [] { return std::string(); }, false, readNothing},
        {"garbage", [] { return std::string("garbage"); }, false, readNothing},
        {"array root", [] { return std::string("[1,2]"); }, false, readNothing},
        {"object root without members", [] { return std::string("{}"); }, false, readNothing},
        {"cut short", [&] { return base.substr(0, base.size() / 2); }, false, readNothing},
        {"no system",
         [&] { return replaced(base, systemBlock, ""); }, false,
         [](const Settings& s) {
             EXPECT_EQ(s.ui.browser.sorting.mode, "sorting_mode_time_asc");
             EXPECT_EQ(s.batch.destDir, "/exports");
             EXPECT_EQ(s.system.undoSaveIntervalMs, 1000);
             // "last" is present in the file but comes after the missing section, and reading
             // stops at the first member that cannot be found.
             EXPECT_EQ(s.last.imageExportDir, "");
         }},
        {"duplicate map key keeps the first",
         [&] {
             const std::string bloomClosed = replaced(bloomOpen, "true", "false");
             // Puts a closed entry directly before the open one, so the same key appears first
             // with false and then with true.
             return replaced(base, bloomOpen, bloomClosed + "\n                        " + bloomOpen);
         },
         true,
         [](const Settings& s) {
             EXPECT_FALSE(s.isToolOpen("Bloom Tool"));
             // The repeated key adds no entry: the count is that of the unaltered list.
             EXPECT_EQ(s.ui.editor.tools.open.size(), 15u);
         }},
        {"empty open list",
         [&] {
             const auto from = base.find("\"open\": [");
             // The added 1 steps over the bracket but not the comma, so the rest of the text
             // starts with "," and follows "[]" correctly.
             const auto to = base.find("],", from) + 1;
             return base.substr(0, from) + "\"open\": []" + base.substr(to);
         },
         true,
         [](const Settings& s) {
             EXPECT_TRUE(s.ui.editor.tools.open.empty());
             // A tool without an entry counts as open, even one with a name the program does not
             // know.
             EXPECT_TRUE(s.isToolOpen("Bloom Tool"));
             EXPECT_TRUE(s.isToolOpen("Any Tool"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = paths::settingsFile();
        const fs::path bad = file.string() + ".bad";
        // Drops the copy kept by the previous case; otherwise the check that a good load keeps
        // none would see the old one.
        fs::remove(bad);
        const std::string text = c.text();
        test::writeText(file, text);
        // Values that no case loads, so the comparison after the load succeeds only if load()
        // really configured the history.
        EditHistory::instance().configure(UndoSettings{1, 2, false});

        Settings s;
        s.ui.editor.tools.open.erase("Presets Tool"); // a value the load must replace
        testing::internal::CaptureStdout();
        s.load();
        const std::string out = testing::internal::GetCapturedStdout();

        EXPECT_EQ(s.settingsLoaded, c.loads);
        EXPECT_NE(out.find("INFO [Settings] Loading settings "), std::string::npos);
        // The error line must appear exactly when the load fails; a message on a good load is as
        // wrong as silence on a bad one.
        EXPECT_EQ(out.find("INFO [Settings] Settings loading error ") != std::string::npos, !c.loads) << out;
        c.check(s);
        // The undo settings are applied after every load, failed or not.
        EXPECT_EQ(EditHistory::instance().settings(), s.undoSettings());
        if (c.loads) {
            EXPECT_FALSE(fs::exists(bad));
        } else {
            ASSERT_TRUE(fs::exists(bad));
            EXPECT_EQ(test::readText(bad), text);
            s.save(); // a later save replaces the file, never the kept original
            EXPECT_EQ(test::readText(bad), text);
        }
    }
}

// 100000 kept 5001 records, 198 MB after 5,000 edits: the size is kept within 1 … 1000.
TEST_F(SettingsFiles, TheUndoHistorySizeIsKeptInItsRange) {
    const std::string base = test::readText(fixture("settings.json"));
    struct Case {
        const char* stored;
        int kept;
        bool logged;
    };
    // Both limits belong to the range: 1 and 1000 pass without a warning, while 0 becomes 1 and
    // 1001 becomes 1000 with one. The last value is the largest a 32-bit int holds. An
    // out-of-range size is corrected, it does not make the load fail.
    const Case cases[] = {{"100000", 1000, true}, {"1001", 1000, true}, {"1000", 1000, false},
                          {"37", 37, false},      {"1", 1, false},       {"0", 1, true},
                          {"-5", 1, true},        {"2147483647", 1000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        test::writeText(paths::settingsFile(), replaced(base, R"("undo max history size": 100)",
                                                        std::string(R"("undo max history size": )") + c.stored));
        Settings s;
        testing::internal::CaptureStdout();
        s.load();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(s.settingsLoaded);
        EXPECT_EQ(s.system.undoMaxHistorySize, c.kept);
        // The history has to receive the corrected size, not the one stored in the file.
        EXPECT_EQ(EditHistory::instance().settings().maxHistorySize, c.kept);
        EXPECT_EQ(out.find("WARNING [Settings] Undo history size out of range") != std::string::npos, c.logged)
            << out;
    }
}

// Some editors save a UTF-8 byte-order mark before the text.
TEST_F(SettingsFiles, AByteOrderMarkBeforeTheTextIsAccepted) {
    const std::string mark = "\xEF\xBB\xBF";
    Settings written = everythingChanged();
    written.saveAll();
    for (const std::string& file : {paths::settingsFile(), paths::lifecycleFile(), paths::favoritesFile()}) {
        // The old text is read in full while the argument is built, before writeText opens the
        // same file for writing.
        test::writeText(file, mark + test::readText(file));
    }
    Settings s;
    s.loadAll();
    EXPECT_TRUE(s.settingsLoaded);
    EXPECT_TRUE(s.lifecycleLoaded);
    EXPECT_EQ(s.ui.browser.sorting.mode, written.ui.browser.sorting.mode);
    EXPECT_EQ(s.lifecycle, written.lifecycle);
    EXPECT_EQ(s.favorites, written.favorites);
    // A kept copy here would mean that the mark was taken for damage.
    for (const auto& entry : fs::directory_iterator(paths::appDataDir())) {
        EXPECT_NE(entry.path().extension(), ".bad") << entry.path();
    }
}

TEST_F(SettingsFiles, DeeplyNestedFilesAreRefusedLoggedAndKept) {
    // 300,000 "[" overflowed the parser's stack before any window showed.
    const std::string deep(300'000, '[');
    // The three files have loaders of their own, so the depth limit is checked through each. Their
    // messages differ in level: a settings failure is logged as INFO, the other two as WARNING.
    struct Case {
        std::string path;
        std::function<void(Settings&)> load;
        const char* logged;
    };
    const Case cases[] = {
        {paths::settingsFile(), [](Settings& s) { s.load(); }, "INFO [Settings] Settings loading error "},
        {paths::lifecycleFile(), [](Settings& s) { s.loadLifecycle(); },
         "WARNING [Settings] Lifecycle file loading error "},
        {paths::favoritesFile(), [](Settings& s) { s.loadFavorites(); },
         "WARNING [Settings] Favorites file loading error "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        test::writeText(c.path, deep);
        Settings s;
        testing::internal::CaptureStdout();
        c.load(s);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.logged), std::string::npos) << out;
        EXPECT_NE(out.find("nested too deeply"), std::string::npos) << out;
        EXPECT_FALSE(s.settingsLoaded);
        EXPECT_FALSE(s.lifecycleLoaded);
        // Refused before any member is assigned, so the favorites equal those of a new object.
        EXPECT_EQ(s.favorites, Settings().favorites);
        EXPECT_EQ(test::readText(c.path + ".bad"), deep);
    }
}

TEST_F(SettingsFiles, TheLogNamesTheMemberThatFailed) {
    const std::string base = test::readText(fixture("settings.json"));
    struct Case {
        std::string text;
        const char* member;
    };
    // The path names the members from the top down without the root name, joined by slashes. The
    // cases are a string for a bool, a number for a bool and a member that is absent; the last is
    // reported under the name that was looked for.
    const Case cases[] = {
        {replaced(base, R"("check for updates automatically": true)", R"("check for updates automatically": "no")"),
         R"(in member "system/check for updates automatically")"},
        {replaced(base, R"("show info": true)", R"("show info": 1)"), R"(in member "ui/browser/grid/show info")"},
        {replaced(base, R"("undo enabled": true,)", ""), R"(in member "system/undo enabled")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        test::writeText(paths::settingsFile(), c.text);
        Settings s;
        testing::internal::CaptureStdout();
        s.load();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(std::string("Settings loading error ") + c.member), std::string::npos) << out;
    }
    // "presets" holds a number where a list belongs. It lies directly under the root, so its path
    // is a single name.
    test::writeText(paths::favoritesFile(), R"({"favorites": {"cereal_class_version": 1, "film profiles": [],
        "presets": 5}})");
    Settings s;
    testing::internal::CaptureStdout();
    s.loadFavorites();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(R"(Favorites file loading error in member "presets")"), std::string::npos) << out;
}

TEST_F(SettingsFiles, ALaterFailureNeverReplacesAnEarlierDamagedCopy) {
    const std::string file = paths::settingsFile();
    // Uses a new Settings each time, so nothing is remembered between failures; what counts is the
    // copies already on disk. Returns the log of that one load.
    const auto load = [&](const std::string& text) {
        test::writeText(file, text);
        Settings s;
        testing::internal::CaptureStdout();
        s.load();
        return testing::internal::GetCapturedStdout();
    };
    load("first damage");
    load("second damage");
    load("second damage"); // the same file again takes no new copy
    load("third damage");
    // The three names .bad, .bad.2 and .bad.3 are taken by now. The fourth text is given up with a
    // warning, since overwriting would lose an earlier original.
    const std::string out = load("fourth damage");
    EXPECT_EQ(test::readText(file + ".bad"), "first damage");
    EXPECT_EQ(test::readText(file + ".bad.2"), "second damage");
    EXPECT_EQ(test::readText(file + ".bad.3"), "third damage");
    EXPECT_FALSE(fs::exists(file + ".bad.4"));
    EXPECT_NE(out.find("WARNING [Settings] Damaged file not kept"), std::string::npos) << out;
}

TEST_F(SettingsFiles, MissingFilesKeepTheDefaultsAndLogEachFailure) {
    Settings s;
    testing::internal::CaptureStdout();
    s.loadAll();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("INFO [Settings] Settings loading error "), std::string::npos) << out;
    EXPECT_NE(out.find("WARNING [Settings] Lifecycle file loading error "), std::string::npos) << out;
    EXPECT_NE(out.find("WARNING [Settings] Favorites file loading error "), std::string::npos) << out;
    EXPECT_FALSE(s.settingsLoaded);
    EXPECT_FALSE(s.lifecycleLoaded);
    EXPECT_EQ(s.ui, Settings().ui);
    // With no file there is nothing to keep, so a failed load must not leave an empty copy.
    for (const auto& entry : fs::directory_iterator(paths::appDataDir())) {
        EXPECT_NE(entry.path().extension(), ".bad") << entry.path();
    }
}

TEST_F(SettingsFiles, LifecycleAndFavoritesLoadAndFail) {
    const fs::path appData = paths::appDataDir();
    // Neither the root name, the order of the members nor the version number 3 stops the load. In
    // the favorites below, the repeated "f1" collapses because the names are held in a set.
    test::writeText(appData / "lifecycle.json",
                    R"({"other root": {"cereal_class_version": 3, "version suffix": "-b", "version number": "9.9"}})");
    test::writeText(appData / "favorites.json", R"({"favorites": {"cereal_class_version": 1,
        "film profiles": ["f2", "f1", "f1"], "presets": ["p"]}})");
    Settings s;
    s.loadLifecycle();
    s.loadFavorites();
    EXPECT_TRUE(s.lifecycleLoaded);
    EXPECT_EQ(s.lifecycle, (Lifecycle{"9.9", "-b"}));
    EXPECT_EQ(s.favorites.filmProfiles, (std::set<std::string>{"f1", "f2"}));
    EXPECT_EQ(s.favorites.presets, (std::set<std::string>{"p"}));

    // This one lacks the version member and the suffix, the next lacks "film profiles". Both are
    // valid JSON, so the failure comes from the missing members.
    test::writeText(appData / "lifecycle.json", R"({"lumivant lifecycle": {"version number": "1"}})");
    test::writeText(appData / "favorites.json", R"({"favorites": {"cereal_class_version": 1, "presets": []}})");
    testing::internal::CaptureStdout();
    s.loadLifecycle();
    s.loadFavorites();
    const std::string out = testing::internal::GetCapturedStdout();
    // It was true after the first load: the flag tells how the latest load went, not whether one
    // ever succeeded.
    EXPECT_FALSE(s.lifecycleLoaded);
    EXPECT_NE(out.find("WARNING [Settings] Lifecycle file loading error "), std::string::npos) << out;
    EXPECT_NE(out.find("WARNING [Settings] Favorites file loading error "), std::string::npos) << out;
    // The refused file holds an empty "presets" list, so applying it in part would have cleared
    // "p". Favorites are taken whole or not at all, unlike the settings file, which keeps what was
    // read before a fault.
    EXPECT_EQ(s.favorites.presets, (std::set<std::string>{"p"})) << "the failed file must change nothing";
    EXPECT_TRUE(fs::exists(appData / "lifecycle.json.bad"));
    EXPECT_TRUE(fs::exists(appData / "favorites.json.bad"));
}

TEST_F(SettingsFiles, ReadOnlySettingsLoadButNeverWrite) {
    // Writes the settings file only. The other two do not exist, so the checks at the end can tell
    // whether anything created them.
    everythingChanged().save();
    const std::string before = test::readText(paths::settingsFile());
    Settings s;
    // Set before loading, so the load itself runs under the same ban on writing.
    s.filesReadOnly = true;
    s.loadAll();
    EXPECT_TRUE(s.settingsLoaded);
    EXPECT_EQ(static_cast<std::string>(s.system.deviceId), "pthread-cpu");
    s.system.deviceId = "another device";
    s.saveAll();
    // The setters are called as well as saveAll(), because a write through one of them would get
    // round the ban just the same.
    s.setFavoritePreset("preset-b", true);
    s.setToolOpen("Grain Tool", false);
    EXPECT_EQ(test::readText(paths::settingsFile()), before);
    EXPECT_FALSE(fs::exists(paths::lifecycleFile()));
    EXPECT_FALSE(fs::exists(paths::favoritesFile()));
}

TEST_F(SettingsFiles, AFailedSaveIsLoggedAsAnError) {
    fs::create_directories(paths::settingsFile()); // a folder where the file belongs
    Settings s;
    testing::internal::CaptureStdout();
    s.save();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("*ERROR* [Settings] Settings saving error " + paths::settingsFile()), std::string::npos)
        << out;
    // The failed save must leave what stands at the target path alone instead of clearing it away.
    EXPECT_TRUE(fs::is_directory(paths::settingsFile()));
}

// What a save logs on a full disk: in the test's child, with a mount of its own of the data folder
// (the parent's data home), the folder is a small file system that a first save fits in and a
// filler then fills. What the child logged comes back; the file left on the full disk is appended
// after a marker line. Where the machine allows no mount the output starts with kNoSmallFileSystem
// and says why.
constexpr const char* kNoSmallFileSystem = "(no small file system: ";
std::string saveOnAFullDiskInTheChild() {
    ::setenv("XDG_DATA_HOME", test::childValue("home").c_str(), 1);
    // Asked for after the data home is set. The call also creates the folder, which has to exist
    // to serve as the mount point.
    const std::string folder = paths::appDataDir();
    // An empty text means that mounting is allowed; otherwise it gives the reason, and mount() is
    // not tried.
    std::string refused = test::privateMountRefusal();
    if (refused.empty() && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
        refused = std::string("tmpfs: ") + std::strerror(errno);
    if (!refused.empty()) return kNoSmallFileSystem + refused + ")\n";
    // Starts before the first save, so the text returned holds the log of both.
    const test::ConsoleCapture console;
    Settings s;
    s.save();
    {
        std::ofstream filler(folder + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Flushing after each block makes a full disk show at once instead of leaving data in the
        // stream's buffer. In 64 KiB at most 16 blocks of 4096 bytes fit, less what the settings
        // file takes, so the loop ends soon.
        while (filler.write(block.data(), block.size()) && filler.flush()) {
        }
    }
    // A text that occurs nowhere else, so the parent can tell whether the second save reached the
    // file.
    s.ui.browser.directory.current = "/photos/after the disk filled";
    s.save();
    return console.text() + "--- on disk:\n" + test::readText(paths::settingsFile());
}

TEST_F(SettingsFiles, ASaveOnAFullDiskLogsTheSystemsReasonAndKeepsTheOldFile) {
    // The same test body runs in both processes. The child must take this branch and return, or it
    // would go on to start a child of its own.
    if (test::isChildRole()) {
        test::tellParent(saveOnAFullDiskInTheChild());
        return;
    }
    // The child needs the data home passed in, because the fixture's own setup gives each process
    // its own dataHome member.
    const std::string out = test::childRoleWithPrivateMountOf(paths::appDataDir(), {{"home", dataHome.string()}});
    EXPECT_FALSE(test::isMountRoot(paths::appDataDir())) << "no mount of the child's is left on the folder";
    if (out.starts_with(kNoSmallFileSystem)) {
        // No other road fills a disk under the save's temporary file.
        GTEST_SKIP() << "not run: a full disk needs a file system of the test's own, and this machine mounts none "
                     << out;
    }
    EXPECT_NE(out.find("*ERROR* [Settings] Settings saving error " + paths::settingsFile() +
                       " No space left on device"),
              std::string::npos)
        << out.substr(0, 2000);
    // Would appear if the save logged an error number that is not a system error code.
    EXPECT_EQ(out.find("Unknown error"), std::string::npos);
    const std::size_t marker = out.find("--- on disk:\n");
    ASSERT_NE(marker, std::string::npos) << out.substr(0, 2000);
    // 13 is the length of the marker line with its line break.
    const std::string onDisk = out.substr(marker + 13);
    EXPECT_EQ(onDisk.find("after the disk filled"), std::string::npos); // the first, complete file
    // The child's small file system is gone, so its text is written to the real folder and loaded
    // there to show that it is complete.
    test::writeText(paths::settingsFile(), onDisk);
    Settings reread;
    reread.load();
    EXPECT_TRUE(reread.settingsLoaded);
}

// The saver's part, in the parent's data home: saves two settings in turn until it is killed.
[[noreturn]] void saveInTurnUntilKilled() {
    ::setenv("XDG_DATA_HOME", test::childValue("home").c_str(), 1);
    const Settings a;
    const Settings b = everythingChanged();
    // Sent once both objects are built, so the parent's delay is spent on saves and not on
    // start-up.
    test::tellParent("saving");
    // Starts with b at 0, then a at 1, and so on. Since consecutive saves differ, a mixture of two
    // files would match neither text.
    for (int i = 0;; ++i) {
        (i % 2 ? a : b).save();
    }
}

TEST_F(SettingsFiles, KilledDuringSavesLeavesTheOldOrTheNewCompleteFile) {
    // Does not return in the child, so everything below belongs to the parent.
    if (test::isChildRole()) saveInTurnUntilKilled();
    Settings a;
    Settings b = everythingChanged();
    a.save();
    const std::string textA = test::readText(paths::settingsFile());
    b.save();
    const std::string textB = test::readText(paths::settingsFile());
    // If both texts were equal, the comparison in the loop could not tell an old file from a new
    // one.
    ASSERT_NE(textA, textB);

    // The delay grows by 700 microseconds a round, from 1 ms in round 0 to 21.3 ms in round 29, so
    // the kills land at different points of a save.
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        test::ChildRole saver({{"home", dataHome.string()}});
        // Waits for the six characters of "saving", so no child is killed before it is ready to
        // save.
        ASSERT_EQ(saver.heard(6), "saving") << saver.output();
        ::usleep(static_cast<useconds_t>(1000 + round * 700)); // from the first save on
        // The child must have died from the signal. One that exited by itself would have stopped
        // saving earlier and the round would prove nothing.
        ASSERT_TRUE(WIFSIGNALED(saver.kill())) << saver.output();
        const std::string onDisk = test::readText(paths::settingsFile());
        // A save has to replace the file in one step: either complete text is right, whichever
        // save was cut off, and a part of one is not.
        EXPECT_TRUE(onDisk == textA || onDisk == textB) << "partial file of " << onDisk.size() << " bytes";
        Settings reread;
        reread.load();
        EXPECT_TRUE(reread.settingsLoaded);
    }
}

// The settings have no lock and belong to the application's thread: a save asked for on a job's
// thread is handed to that thread, and each file is written there, with what it holds then.
TEST_F(SettingsFiles, ASaveAskedForOnAnotherThreadIsWrittenOnTheApplicationsThread) {
    // Created on the test's thread, which makes this the application's thread that the saves are
    // handed to.
    const auto app = test::makeTestApplication<QCoreApplication>("settings-thread-test");
    const struct {
        const char* save;
        std::function<void(const Settings&)> call;
        std::string (*file)();
    } cases[] = {
        {"all", [](const Settings& s) { s.saveAll(); }, paths::settingsFile},
        {"settings", [](const Settings& s) { s.save(); }, paths::settingsFile},
        {"lifecycle", [](const Settings& s) { s.saveLifecycle(); }, paths::lifecycleFile},
        {"favorites", [](const Settings& s) { s.saveFavorites(); }, paths::favoritesFile},
    };
    static Settings settings; // outlives the posted saves
    for (const auto& c : cases) {
        SCOPED_TRACE(c.save);
        std::error_code ec;
        // The first two cases write the same file, and saveAll() also leaves the files of the
        // later cases, so an old one would hide the result. A file that is already missing is no
        // error.
        fs::remove(c.file(), ec);
        std::thread job([&] { c.call(settings); });
        // Joined before looking, so the save call has returned and a missing file means that it
        // was handed on, not that it was still running.
        job.join();
        EXPECT_FALSE(fs::exists(c.file())) << "written on the job's thread";
        // Runs the posted save on this thread; until events are processed nothing is written.
        QCoreApplication::processEvents();
        EXPECT_TRUE(fs::exists(c.file())) << "the save never reached the application's thread";
    }
}
