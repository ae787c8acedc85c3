/*
 * Exercises the Settings object from its defaults through its saved files to its use by two
 * threads. The fixture gives each test its own data home, so a file found under appDataDir() can
 * be taken as the work of that test's own calls. Several tests use the presence or absence of a
 * file as evidence that a setter did or did not save. The last test needs no data home, since it
 * compares UIState values in memory.
 */
#include "app/Settings.h"
#include "session/EditHistory.h"

#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace fs = std::filesystem;
using namespace lumivant;
using SettingsModel = test::DataHomeTest;

TEST_F(SettingsModel, FreshObjectHoldsTheDefaults) {
    Settings s;
    EXPECT_EQ(s.ui.workspace, "Browser Workspace");
    EXPECT_TRUE(s.ui.variantsSwitch);
    EXPECT_EQ(s.ui.browser.panels.function, "Function Folders");
    EXPECT_EQ(s.ui.editor.panels.function, "Function Presets");
    EXPECT_EQ(s.ui.editor.panels.functionSaved, "Function Presets");
    EXPECT_EQ(s.ui.editor.panels.tools, "Tools");
    EXPECT_EQ(s.ui.editor.view, (ViewOptions{true, false, 1}));
    EXPECT_EQ(s.ui.browser.filter.showRating, (std::array<bool, 6>{true, true, true, true, true, true}));
    // Checked first because the loop below would also pass on an empty container.
    ASSERT_EQ(s.ui.editor.tools.open.size(), 15u);
    for (const auto& [name, open] : s.ui.editor.tools.open) {
        EXPECT_TRUE(open) << name;
    }
    EXPECT_TRUE(s.ui.editor.tools.open.contains("Folder List Tool"));
    EXPECT_EQ(s.ui.window, (UIState::Window{-1, -1, -1, -1, -1}));
    EXPECT_EQ(s.batch.exportFormat, "jpeg");
    EXPECT_EQ(s.undoSettings(), (UndoSettings{1000, 100, true}));
    EXPECT_EQ(s.system.lastUpdateCheckTime, std::int64_t{0});
    EXPECT_TRUE(s.system.showExperimental);
    EXPECT_TRUE(s.lifecycle.versionNumber.empty());
    EXPECT_FALSE(s.settingsLoaded);
    EXPECT_FALSE(s.lifecycleLoaded);
}

TEST_F(SettingsModel, ToolOpenStateDefaultsToOpenAndIsSavedWhenSet) {
    Settings s;
    // With no entries left, the true answer for "Grain Tool" can only come from the fallback for
    // unknown tools.
    s.ui.editor.tools.open.clear();
    EXPECT_TRUE(s.isToolOpen("Grain Tool"));
    EXPECT_TRUE(s.ui.editor.tools.open.empty()) << "asking must not insert";

    const fs::path appData = paths::appDataDir();
    s.setToolOpen("Grain Tool", false);
    EXPECT_FALSE(s.isToolOpen("Grain Tool"));
    EXPECT_EQ(s.ui.editor.tools.open.size(), 1u);
    // A single setToolOpen call has to leave all three files in place, not just the one holding
    // the tool state.
    for (const char* file : {"settings.json", "lifecycle.json", "favorites.json"}) {
        EXPECT_TRUE(fs::exists(appData / file)) << file;
    }
    // The match is on raw text, so it depends on the writer's spacing after the colon as well as
    // on the key.
    EXPECT_NE(test::readText(appData / "settings.json").find("\"key\": \"Grain Tool\""), std::string::npos);
}

TEST_F(SettingsModel, FavoritePresetWritesOnlyWhenItChanges) {
    Settings s;
    const fs::path file = fs::path(paths::appDataDir()) / "favorites.json";

    s.setFavoritePreset("p1", false); // not a favourite: nothing to remove
    EXPECT_FALSE(fs::exists(file));

    s.setFavoritePreset("p1", true);
    EXPECT_TRUE(s.isFavoritePreset("p1"));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_NE(test::readText(file).find("\"p1\""), std::string::npos);

    // Removing the file makes a needless save visible: if the repeated call wrote anything, the
    // file would be back.
    fs::remove(file);
    s.setFavoritePreset("p1", true); // already a favourite
    EXPECT_FALSE(fs::exists(file));

    s.setFavoritePreset("p1", false);
    EXPECT_FALSE(s.isFavoritePreset("p1"));
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(SettingsModel, EmptyPresetIdIsRefusedWithAnError) {
    Settings s;
    testing::internal::CaptureStdout();
    s.setFavoritePreset("", true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("*ERROR* [Settings] Empty preset while setting favorite status "), std::string::npos) << out;
    EXPECT_TRUE(s.favorites.presets.empty());
    EXPECT_FALSE(fs::exists(fs::path(paths::appDataDir()) / "favorites.json"));
}

TEST_F(SettingsModel, UndoSettingsReachTheUndoHistory) {
    Settings s;
    // All three values differ from the defaults of 1000, 100 and true, so a match in EditHistory
    // shows they were carried over.
    s.system.undoSaveIntervalMs = 250;
    s.system.undoMaxHistorySize = 7;
    s.system.undoEnabled = false;
    s.applyUndoSettings();
    EXPECT_EQ(EditHistory::instance().settings(), (UndoSettings{250, 7, false}));
}

TEST_F(SettingsModel, SystemSwitchesAreReadWhileTheGuiThreadWritesThem) {
    Settings s;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            const std::string id = s.system.deviceId;
            // Empty is accepted because the reader may look before the first write. Any other text
            // would be a mix of two writes.
            ASSERT_TRUE(id.empty() || id == "Device A" || id == "Device B with a long name beyond SSO");
            [[maybe_unused]] const bool b = s.system.prefer16BitProcessing;
        }
    });
    for (int i = 0; i < 20000; ++i) {
        // Alternating a short and a long string makes the value change length on every write,
        // which a torn read would reveal.
        s.system.deviceId = (i % 2) ? "Device A" : "Device B with a long name beyond SSO";
        s.system.prefer16BitProcessing = (i % 3) == 0;
    }
    // Must come before join(), as the reader loops until it sees this flag.
    stop = true;
    reader.join();
    SystemSettings copy = s.system; // copies read each value whole
    EXPECT_EQ(copy, s.system);
    // The last pass has i = 19999, which is odd, so "Device A" is the final write.
    EXPECT_TRUE(copy.deviceId == "Device A");
}

TEST(UIStateOneShots, ResetClearsEveryOneShotAndNothingElse) {
    UIState ui;
    ui.dirChosen = ui.projectChosen = ui.filterChanged = ui.browser.favoritesChanged = true;
    ui.editor.zoomChanged = ui.editor.clearView = true;
    ui.editor.presetRenderRequested = ui.editor.presetListResetRequested = ui.editor.resetSnapshotList = true;
    ui.editor.cropEditing = true;
    // Not the default workspace, so a reset that rebuilt the whole UIState would fail the
    // comparison.
    ui.workspace = "Editor Workspace";
    // Copied before the reset, then only the nine one-shot flags are cleared by hand; cropEditing
    // and workspace must survive as set.
    UIState expected = ui;
    expected.dirChosen = expected.projectChosen = expected.filterChanged = expected.browser.favoritesChanged = false;
    expected.editor.zoomChanged = expected.editor.clearView = false;
    expected.editor.presetRenderRequested = expected.editor.presetListResetRequested = false;
    expected.editor.resetSnapshotList = false;
    ui.resetOneShotFields();
    EXPECT_EQ(ui, expected);
}
