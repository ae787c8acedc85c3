#pragma once
// The sort orders and categories of the presets panel, in the order its combo boxes show them.
#include <array>
#include <string_view>

#include "state/SortCaptions.h"

namespace lumivant::presets {

struct Option {
    std::string_view key;
    std::string_view caption;
};

inline constexpr std::array<Option, 4> sortOptions{{
    {"name_ascending", sort_captions::nameAZ},
    {"name_descending", sort_captions::nameZA},
    {"date_ascending", sort_captions::newerFirst},
    {"date_descending", sort_captions::olderFirst},
}};

inline constexpr std::array<Option, 4> categoryOptions{{
    {"branded_presets", "Lumivant\u2122"},
    {"favorite_presets", "Favorites"},
    {"my_presets", "My Presets"},
    {"imported_presets", "Imported Presets"},
}};

// Index of the key among the options; -1 when it is not one of them.
template <std::size_t N> constexpr int optionIndex(const std::array<Option, N>& options, std::string_view key) {
    for (std::size_t i = 0; i < N; ++i) {
        if (options[i].key == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

inline constexpr int sortIndex(std::string_view key) { return optionIndex(sortOptions, key); }
inline constexpr int categoryIndex(std::string_view key) { return optionIndex(categoryOptions, key); }

} // namespace lumivant::presets
