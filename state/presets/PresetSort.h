#pragma once
// The order of the presets panel, on light keys: a list is sorted as (caption, time, position)
// records and then permuted, so neither edit states nor shared pointers move during the sort.
// This unit depends on nothing but the standard library, so it is also built with the standard
// library's debug mode, which checks that the comparison is a strict weak ordering.
#include <cstddef>
#include <string>
#include <vector>

namespace lumivant::presets {

struct PresetSortKey {
    const std::string* caption;
    const std::string* time;
    std::size_t position; // index in the list before sorting
};

// Sort orders by their index in the sort options: 0 name ascending, 1 name descending, 2 newest
// first (time descending), 3 oldest first. Captions "Original" come first in every order, and
// compare equal among themselves. Not stable, like the panel always was.
void sortPresetKeys(std::vector<PresetSortKey>& keys, int order);

} // namespace lumivant::presets
