#pragma once
// Where a side-panel tool stands in its column; the style sheet draws the frame's corners from it
// through the property "position".
#include <QString>

namespace lumivant {

enum class StylingCode : int {
    Top = 0,    // first tool of a column
    Middle = 1, // between others
    Bottom = 2, // last tool of a column
    Single = 3, // alone in its group
};

// "top", "middle", "bottom" or "single"; empty for a value outside the four.
inline QString positionName(StylingCode styling) {
    switch (styling) {
    case StylingCode::Top: return QStringLiteral("top");
    case StylingCode::Middle: return QStringLiteral("middle");
    case StylingCode::Bottom: return QStringLiteral("bottom");
    case StylingCode::Single: return QStringLiteral("single");
    }
    return {};
}

} // namespace lumivant
