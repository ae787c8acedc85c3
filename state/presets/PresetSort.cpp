/*
 * Orders the keys with one comparison that first sets "Original" captions apart and then compares
 * captions or times as the order asks.
 */
#include "state/presets/PresetSort.h"

#include <algorithm>

namespace lumivant::presets {

void sortPresetKeys(std::vector<PresetSortKey>& keys, int order) {
    static const std::string original = "Original";
    // std::string compares bytes as unsigned characters, a prefix first: "Zebra" < "apple".
    const auto before = [order](const PresetSortKey& a, const PresetSortKey& b) {
        const bool aOriginal = *a.caption == original;
        const bool bOriginal = *b.caption == original;
        // With two originals this gives false both ways, so they count as equal, as std::sort
        // requires.
        if (aOriginal || bOriginal) return aOriginal && !bOriginal;
        switch (order) {
        case 0: return *a.caption < *b.caption;
        case 1: return *a.caption > *b.caption;
        // Times compare as text, which matches their numeric order when they have the same number
        // of digits.
        case 2: return *a.time > *b.time;
        default: return *a.time < *b.time;
        }
    };
    std::sort(keys.begin(), keys.end(), before);
}

} // namespace lumivant::presets
