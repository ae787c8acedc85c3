#include "ui/tools/CropProportionEntry.h"

#include <QLocale>

#include <cmath>
#include <optional>

namespace lumivant::crop_proportions {

namespace {

// The number a field's text reads as, whatever its size.
std::optional<float> numberOf(const QString& text) {
    bool ok = false;
    const double parsed = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok) return std::nullopt;
    return static_cast<float>(parsed);
}

std::optional<float> parseProportion(const QString& text) {
    const std::optional<float> value = numberOf(text);
    if (!value || !std::isfinite(*value) || !(*value > 0.0f) || *value > kMaximumProportion) return std::nullopt;
    return value;
}

// Whether the user changed a field that showed `shown`. A shown number may lie above the largest
// proportion a field takes (the size of a very wide image): written otherwise it is still no change.
bool changed(const QString& typed, const QString& shown) {
    if (typed.trimmed().isEmpty()) return false;
    const std::optional<float> number = numberOf(typed);
    return !number || number != numberOf(shown);
}

} // namespace

Entry entryOf(const FieldTexts& typed, const FieldTexts& shown, Proportions stored) {
    const bool xChanged = changed(typed.x, shown.x);
    const bool yChanged = changed(typed.y, shown.y);
    if (!xChanged && !yChanged) return {};
    const std::optional<float> x = xChanged ? parseProportion(typed.x) : std::optional<float>(stored.x);
    const std::optional<float> y = yChanged ? parseProportion(typed.y) : std::optional<float>(stored.y);
    if (!x || !y || !(*x > 0.0f) || !(*y > 0.0f)) return {.kind = EntryKind::Refuse, .proportions = stored};
    return {.kind = EntryKind::Take, .proportions = {*x, *y}};
}

} // namespace lumivant::crop_proportions
