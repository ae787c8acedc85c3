#pragma once
// A slider value with its range and the output range the pipeline maps it onto. Only value, min
// and max are saved; out_lo and out_hi always come from the object's constructor.

namespace lumivant::states {

struct RangedValue {
    float value = 0.0f;
    float min = 0.0f;
    float max = 1.0f;
    float out_lo = 0.0f;
    float out_hi = 1.0f;

    // Linear map of value from [min, max] onto [out_lo, out_hi]; inverted maps (max - value).
    // An empty range (max == min) gives a non-finite result: callers map only real ranges.
    float map_value(bool inverted = false) const {
        const float from = inverted ? max - value : value - min;
        return out_lo + (out_hi - out_lo) * from / (max - min);
    }

    bool operator==(const RangedValue&) const = default;
};

} // namespace lumivant::states
