#pragma once
// The slider-value records of every section of the edit state. All are plain aggregates of 32-bit
// floats, written {value, min, max[, out_lo, out_hi]}. Their JSON form is defined in
// ValueRecordsJson.cpp; include "state/Json.h" where a document is read or written.
#include <cstdint>

namespace lumivant::states {

// A slider value with its range and the output range the pipeline maps it onto. Only value, min
// and max are saved; out_lo and out_hi always come from the object's constructor.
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

    // Whether b looks like a to the user: value, max and min (in this order) each differ by less
    // than |a.out_hi / a.max * 0.5|. Not symmetric: the tolerance is a's.
    static bool nearlyEqual(const RangedValue& a, const RangedValue& b);

    template <class Archive> void serialize(Archive& ar);
};

// A slider value and the slider's range, all three saved.
struct BoundedValue {
    float value = 0.0f;
    float min = 0.0f;
    float max = 1.0f;

    bool operator==(const BoundedValue&) const = default;

    template <class Archive> void serialize(Archive& ar);
};

// The same record as BoundedValue, but a versioned type: the first Cut object of a document
// carries "cereal_class_version".
struct Cut {
    float value = 0.0f;
    float min = 0.0f;
    float max = 1.0f;

    bool operator==(const Cut&) const = default;

    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

} // namespace lumivant::states
