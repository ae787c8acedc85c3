/*
 * Limits come from the neutral record and not from the stored one, whose own range may be damaged.
 */
#include "processor/SafeParameters.h"

#include <algorithm>
#include <cmath>

namespace lumivant {

float mapped_within(const states::RangedValue& stored, const states::RangedValue& neutral) {
    const float mapped = stored.map_value();
    // Tested first because clamp passes NaN through.
    if (std::isnan(mapped)) return neutral.map_value();
    // An output range may run downwards, while clamp requires its lower bound first.
    return std::clamp(mapped, std::min(neutral.out_lo, neutral.out_hi), std::max(neutral.out_lo, neutral.out_hi));
}

float value_within(const states::Cut& stored, const states::Cut& neutral) {
    return value_within(stored.value, neutral.min, neutral.max, neutral.value);
}

float value_within(float stored, float lo, float hi, float fallback) {
    return std::isnan(stored) ? fallback : std::clamp(stored, lo, hi);
}

} // namespace lumivant
