#pragma once
// The crop tool's list of ratios, and which of them shows a crop's stored proportions. Proportions
// 0 and 0 are "no proportion chosen": on a crop not yet cut (the whole frame, unturned) they stand
// for the source's own, which are filled in once its size is known ("Original"); a rectangle drawn
// freely keeps them, so it shows "Freeform" and is never fitted to a proportion nobody chose.
#include <QSize>

#include <array>
#include <optional>

struct CropSettings;

namespace lumivant::crop_ratio {

struct Ratio {
    const char* label;
    double x, y;
};
// "Original" carries (-1, -1): the source's own size, never stored as such.
inline constexpr std::array<Ratio, 10> kRatios{{{"Freeform", 0, 0},
                                                {"Original", -1, -1},
                                                {"Square", 1, 1},
                                                {"3:2", 3, 2},
                                                {"4:3", 4, 3},
                                                {"5:4", 5, 4},
                                                {"6:4.5", 6, 4.5},
                                                {"7:6", 7, 6},
                                                {"16:9", 16, 9},
                                                {"2.35:1", 2.35, 1}}};
inline constexpr int kFreeformIndex = 0;
inline constexpr int kOriginalIndex = 1;

struct Shown {
    int index = kOriginalIndex;
    // The source's size, to be stored as the proportions (opening an image is no edit).
    std::optional<QSize> store;
    bool operator==(const Shown&) const = default;
};

// `source` is the decoded source's size, empty before it is known. Stored proportions not both 0
// show the first listed ratio equal to them at their single precision, else "Original" when they
// are the source's aspect within 0.001, else "Freeform".
Shown shownRatio(const CropSettings& crop, QSize source);

} // namespace lumivant::crop_ratio
