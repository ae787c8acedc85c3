#include "ui/tools/CropRatioChoice.h"

#include "state/CropSettings.h"

#include <cmath>

namespace lumivant::crop_ratio {

namespace {

// The source's own proportions fit only a crop still the whole unturned frame: on any other they
// would reshape the rectangle as soon as crop mode opened.
bool uncut(const CropSettings& crop) { return crop.crop == CropParams{} && crop.rotation == 0.0; }

int indexOf(float x, float y, QSize source) {
    for (int i = 2; i < static_cast<int>(kRatios.size()); ++i) {
        if (static_cast<float>(kRatios[i].x) == x && static_cast<float>(kRatios[i].y) == y) return i;
    }
    if (!source.isEmpty() && y != 0.0f &&
        std::abs(double(x) / y - double(source.width()) / source.height()) < 0.001)
        return kOriginalIndex;
    return kFreeformIndex;
}

} // namespace

Shown shownRatio(const CropSettings& crop, QSize source) {
    if (crop.proportion_x != 0.0f || crop.proportion_y != 0.0f)
        return {.index = indexOf(crop.proportion_x, crop.proportion_y, source), .store = std::nullopt};
    if (!uncut(crop)) return {.index = kFreeformIndex, .store = std::nullopt};
    if (source.isEmpty()) return {.index = kOriginalIndex, .store = std::nullopt};
    return {.index = kOriginalIndex, .store = source};
}

} // namespace lumivant::crop_ratio
