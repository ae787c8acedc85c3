/*
 * Turns slider records into kernel factors: the bounded overloads repack their value and limits as
 * a RangedValue and forward, so each formula exists once.
 */
#include "processor/RangedValueFunctions.h"

namespace lumivant {

// The result runs from min to min + 1: value 6 in 1 to 11 gives 1.5.
float normalize_in_range(const states::RangedValue& v) { return (v.value - v.min) / (v.max - v.min) + v.min; }

float grain_response_curve(const states::RangedValue& v) {
    const float t = normalize_in_range(v);
    return 0.2f + 0.68f * t + 0.12f * t * t;
}

float normalize_in_range(const states::BoundedValue& v) {
    return normalize_in_range(states::RangedValue{v.value, v.min, v.max});
}

float grain_response_curve(const states::BoundedValue& v) {
    return grain_response_curve(states::RangedValue{v.value, v.min, v.max});
}

float inverse_half_in_range(const states::RangedValue& v) {
    return 0.5f + 0.5f * (1.0f - (v.value - v.min) / (v.max - v.min));
}

} // namespace lumivant
