#pragma once
// Stored edit values made safe for the film kernels: a stored edit may hold anything (values far
// outside their sliders' ranges, empty ranges, NaN), and no stage may write NaN or infinity
// because of it. Each value is kept within what its slider can give.
#include "state/RangedValue.h"

namespace lumivant {

// The slider's mapped value (RangedValue::map_value) within the neutral record's output range;
// a value that maps to no number (NaN, an empty range) gives the neutral record's mapped value.
float mapped_within(const states::RangedValue& stored, const states::RangedValue& neutral);
// The stored value within the neutral record's range; NaN gives the neutral record's value.
float value_within(const states::Cut& stored, const states::Cut& neutral);
// A plain stored number within [lo, hi]; NaN gives the fallback.
float value_within(float stored, float lo, float hi, float fallback);

} // namespace lumivant
