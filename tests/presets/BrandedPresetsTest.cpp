// The branded presets the build writes into the bundle load as branded presets, each a look of
// its own, with "Original" (the product defaults) first.
#include "state/presets/PresetsManager.h"

#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace lumivant;

TEST(BrandedPresets, BundleFolderLoadsCompletely) {
    PresetsManager manager(LUMIVANT_BRANDED_PRESETS_DIR, "/nonexistent/user", "/nonexistent/imported");
    PresetsState list;
    test::ConsoleCapture console;
    manager.loadPresetFolder(list, PresetsManager::brandedKind, LUMIVANT_BRANDED_PRESETS_DIR);
    EXPECT_EQ(console.text().find("Error loading preset"), std::string::npos) << console.text();
    ASSERT_GE(list.size(), 8u);

    PresetsManager::sortPresets(list, "name_ascending");
    EXPECT_EQ(list[0].caption, "Original");
    EXPECT_FALSE(list[0].state.film.enabled);
    std::set<std::string> captions, films;
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].kind, PresetsManager::brandedKind);
        EXPECT_EQ(list[i].creator, "Lumivant");
        captions.insert(list[i].caption);
        if (i > 0) {
            EXPECT_TRUE(list[i].state.film.enabled) << list[i].caption;
            films.insert(list[i].state.film.profile.id);
        }
    }
    EXPECT_EQ(captions.size(), list.size());
    EXPECT_GE(films.size(), 8u); // the looks are built on different films
}
