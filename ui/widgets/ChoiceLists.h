#pragma once
// The fixed choice lists of editor combo boxes: the item texts in display order with the value
// that each stands for (the selected index picks the pair).
#include <array>

namespace lumivant::choices {

struct Choice {
    const char* name;
    int value;
};

// Colour mode of the expand tool.
inline constexpr std::array<Choice, 2> expandColorModes{{{"Normal", 0}, {"Luma", 1}}};

// Perforations of the overscan tool ("OFF" is upper case).
inline constexpr std::array<Choice, 3> perforationModes{{{"Negative", 0}, {"Positive", 1}, {"OFF", 2}}};

// Film orientation of the overscan tool.
inline constexpr std::array<Choice, 2> filmOrientations{{{"Vertical", 0}, {"Horizontal", 1}}};

} // namespace lumivant::choices
