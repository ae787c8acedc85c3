// The shared names are stored data (UIState, settings.json, the browser's model): every value,
// the pairs and orders of the lists, and that the users take them from the one definition.
#include "app/UIState.h"
#include "app/UIStateNames.h"
#include "state/PresetOptions.h"
#include "state/RawSettings.h"
#include "state/SortCaptions.h"
#include "ui/widgets/ChoiceLists.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace lumivant;

// The names are compared as literal text written out here, not against the constants, so renaming
// a constant passes and changing its stored text fails. Such a change would leave values already
// saved under the old text without a match.
TEST(SharedNames, EveryValue) {
    const std::pair<const char*, const char*> names[] = {
        {workspaces::browser, "Browser Workspace"},
        {workspaces::editor, "Editor Workspace"},
        {workspaces::variants, "Variants Workspace"},
        {workspaces::fullscreenPreview, "FullscreenPreview"},
        {panels::functionPresets, "Function Presets"},
        {panels::functionSnapshots, "Function Snapshots"},
        {panels::functionFolders, "Function Folders"},
        {panels::functionProjects, "Function Projects"},
        {panels::tools, "Tools"},
        {folder_modes::all, "folders_mode_all"},
        {folder_modes::favorites, "folders_mode_favorites"},
        {tool_keys::filmProfiles, "Film Profiles Tool"},
        {tool_keys::presets, "Presets Tool"},
        {tool_keys::source, "Source Tool"},
        {tool_keys::output, "Output Tool"},
        {tool_keys::expand, "Expand Tool"},
        {tool_keys::print, "Print Tool"},
        {tool_keys::colorHead, "Color Head Tool"},
        {tool_keys::filmGrain, "Film Grain Tool"},
        {tool_keys::halation, "Halation Tool"},
        {tool_keys::bloom, "Bloom Tool"},
        {tool_keys::vignette, "Vignette Tool"},
        {tool_keys::folderList, "Folder List Tool"},
        {tool_keys::filmCompression, "Film Compression Tool"},
        {tool_keys::filmDeveloper, "Film Developer Tool"},
        {tool_keys::filmDamage, "Film Damage Tool"},
        {tool_keys::overscan, "Overscan Tool"},
        {raw_white_balance::camera, "camera"},
        {raw_white_balance::automatic, "auto"},
    };
    // EXPECT_STREQ compares characters. EXPECT_EQ on two const char* would compare addresses and
    // could fail for equal text.
    for (const auto& [got, want] : names)
        EXPECT_STREQ(got, want);
}

// The index carries the meaning here: entry i must hold both the key and the caption at position
// i, so swapping two entries fails even when each key keeps its caption.
TEST(SharedNames, BrowserSortKeysWithTheirCaptionsInChoiceOrder) {
    const std::pair<std::string, std::string> expected[] = {
        {"sorting_mode_name_asc", "By Name A-Z"},     {"sorting_mode_name_des", "By Name Z-A"},
        {"sorting_mode_time_asc", "Newer First"},     {"sorting_mode_time_des", "Older First"},
        {"sorting_mode_rating_asc", "By Rating 0-5"}, {"sorting_mode_rating_des", "By Rating 5-0"},
    };
    // ASSERT ends the test on a size mismatch, because the loop runs to the size of
    // browserSortModes and a longer list would read past the end of expected.
    ASSERT_EQ(browserSortModes.size(), std::size(expected));
    for (std::size_t i = 0; i < browserSortModes.size(); ++i) {
        EXPECT_EQ(browserSortModes[i].key, expected[i].first);
        EXPECT_EQ(browserSortModes[i].caption, expected[i].second);
    }
    // The default order and the first list entry have to agree: sorting_mode_name_asc is both the
    // initial key and the first choice offered.
    EXPECT_STREQ(sort_modes::nameAsc, browserSortModes.front().key) << "the initial order";
    // The presets' sort orders show the very same caption constants.
    EXPECT_EQ(presets::sortOptions[0].caption.data(), sort_captions::nameAZ);
    // Positions 0 to 3 of the presets' options are tied to name A-Z, name Z-A, newer first and
    // older first. Reordering that list breaks these lines even if the captions stay the same.
    EXPECT_EQ(presets::sortOptions[1].caption.data(), sort_captions::nameZA);
    EXPECT_EQ(presets::sortOptions[2].caption.data(), sort_captions::newerFirst);
    EXPECT_EQ(presets::sortOptions[3].caption.data(), sort_captions::olderFirst);
}

TEST(SharedNames, ChoiceListsPairNamesWithValues) {
    using choices::Choice;
    // Copies a list into plain pairs with std::string names, so that the vectors below compare
    // text, number, order and length in one step.
    auto pairs = [](const auto& list) {
        std::vector<std::pair<std::string, int>> out;
        for (const Choice& c : list)
            out.emplace_back(c.name, c.value);
        return out;
    };
    using List = std::vector<std::pair<std::string, int>>;
    // The number is tied to the name, not just to the position: a list that showed Luma first but
    // kept Luma at 1 would still fail, because the vector order differs.
    EXPECT_EQ(pairs(choices::expandColorModes), (List{{"Normal", 0}, {"Luma", 1}}));
    EXPECT_EQ(pairs(choices::perforationModes), (List{{"Negative", 0}, {"Positive", 1}, {"OFF", 2}}));
    EXPECT_EQ(pairs(choices::filmOrientations), (List{{"Vertical", 0}, {"Horizontal", 1}}));
}

TEST(SharedNames, AFreshUIStateStartsFromThem) {
    const UIState ui;
    EXPECT_EQ(ui.workspace, workspaces::browser);
    EXPECT_EQ(ui.browser.panels.function, panels::functionFolders);
    EXPECT_EQ(ui.editor.panels.function, panels::functionPresets);
    EXPECT_EQ(ui.editor.panels.tools, panels::tools);
    EXPECT_EQ(ui.browser.sorting.mode, "") << "the browser sets its first order itself";

    // The fifteen tools, each expanded; the overscan tool keeps a key of its own outside them.
    std::set<std::string> keys;
    // The loop both checks that each tool starts open and gathers the keys, so the sets can be
    // compared without depending on the order in which the state holds them.
    for (const auto& [key, open] : ui.editor.tools.open) {
        keys.insert(key);
        EXPECT_TRUE(open) << key;
    }
    // Set equality finds a tool missing on either side, but it would hide a key listed twice in
    // initiallyOpenTools.
    EXPECT_EQ(keys, std::set<std::string>(initiallyOpenTools.begin(), initiallyOpenTools.end()));
    // The size counts distinct keys, so a new tool needs this number changed as well as the list.
    EXPECT_EQ(keys.size(), 15u);
    EXPECT_FALSE(keys.contains(tool_keys::overscan));
    // If the two keys had the same text, opening or closing one of the tools would also change the
    // other's stored state.
    EXPECT_STRNE(tool_keys::overscan, tool_keys::expand);

    // Both kinds of raw settings start from the camera's white balance, stored as the text
    // "camera" and not "auto".
    EXPECT_EQ(AppleRawSettings{}.white_balance, raw_white_balance::camera);
    EXPECT_EQ(LumRawSettings{}.white_balance, raw_white_balance::camera);
}
