#pragma once
// Slider values turned into kernel parameters of the grain and bloom stages.
#include "state/RangedValue.h"

namespace lumivant {

// (value - min) / (max - min) + min.
float normalize_in_range(const states::RangedValue& v);
// 0.2 + 0.68 t + 0.12 t², t = normalize_in_range(v).
float grain_response_curve(const states::RangedValue& v);
// The same for the bounded values of the grain section (their output range is not read).
float normalize_in_range(const states::BoundedValue& v);
float grain_response_curve(const states::BoundedValue& v);
// 0.5 + 0.5 (1 - (value - min) / (max - min)).
float inverse_half_in_range(const states::RangedValue& v);

} // namespace lumivant
