// Built with the standard library's debug mode, which checks at every std::sort that the
// comparison is irreflexive: the presets panel's order must hold with many "Original" presets.
#ifndef _GLIBCXX_DEBUG
#error "this test is built with -D_GLIBCXX_DEBUG"
#endif

#include "state/presets/PresetSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using lumivant::presets::PresetSortKey;

namespace {

struct Texts {
    std::vector<std::string> captions, times;
};

std::vector<PresetSortKey> keysOf(const Texts& texts) {
    std::vector<PresetSortKey> keys;
    for (std::size_t i = 0; i < texts.captions.size(); ++i) keys.push_back({&texts.captions[i], &texts.times[i], i});
    return keys;
}

Texts manyOriginals() {
    Texts texts;
    for (int i = 0; i < 40; ++i) {
        texts.captions.push_back(i % 3 == 0 ? "Mono " + std::to_string(i) : "Original");
        texts.times.push_back(std::to_string(1765000000 + i * 37 % 40));
    }
    return texts;
}

} // namespace

TEST(PresetSortDebugMode, ManyOriginalsInEveryOrder) {
    const Texts texts = manyOriginals();
    const auto originals = std::count(texts.captions.begin(), texts.captions.end(), "Original");
    for (int order = 0; order < 4; ++order) {
        auto keys = keysOf(texts);
        lumivant::presets::sortPresetKeys(keys, order);
        for (long i = 0; i < originals; ++i) EXPECT_EQ(*keys[i].caption, "Original") << order;
        const auto rest = std::vector<PresetSortKey>(keys.begin() + originals, keys.end());
        EXPECT_TRUE(std::is_sorted(rest.begin(), rest.end(), [order](const PresetSortKey& a, const PresetSortKey& b) {
            switch (order) {
            case 0: return *a.caption < *b.caption;
            case 1: return *a.caption > *b.caption;
            case 2: return *a.time > *b.time;
            default: return *a.time < *b.time;
            }
        })) << order;
    }
}

TEST(PresetSortDebugModeDeathTest, OriginalBeforeItselfIsCaught) {
    // The form that puts an "Original" before everything, itself included, is what this guards
    // against: debug mode stops it at once.
    const Texts texts = manyOriginals();
    EXPECT_DEATH(
        {
            auto keys = keysOf(texts);
            std::sort(keys.begin(), keys.end(), [](const PresetSortKey& a, const PresetSortKey& b) {
                if (*a.caption == "Original") return true;
                if (*b.caption == "Original") return false;
                return *a.caption < *b.caption;
            });
        },
        "");
}
