#pragma once
// The unsteadiness of a film frame over time: film breath (exposure, contrast and colour
// variation) and gate weave (shift and rotation in the gate). Neither is built by default.
#include <cstdint>

#include "state/RangedValue.h"

namespace lumivant::states {

// Amplitude of one varying quantity. Not registered: written with version 0.
struct TimeCurve {
    RangedValue impact;
    bool operator==(const TimeCurve&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

struct FilmBreath {
    bool include = false; // not saved
    bool enabled = false;
    std::int32_t period = 3;
    std::int32_t length = 24;
    TimeCurve exposure{{10.0f, 0.0f, 100.0f, 0.0f, 0.2f}};
    TimeCurve contrast{{10.0f, 0.0f, 100.0f, 0.0f, 4.0f}};
    TimeCurve color{{10.0f, 0.0f, 100.0f, 0.0f, 5.0f}};
    RangedValue impact{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};

    bool operator==(const FilmBreath&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

struct GateWeave {
    bool include = false; // not saved
    bool enabled = false;
    bool auto_zoom = true;
    std::int32_t period = 3;
    std::int32_t length = 24;
    float scale = 1.0f;       // scale of the frame in the gate-weave kernel
    float translate_x = 0.0f; // in image widths
    float translate_y = 0.0f; // in image heights
    float angle = 0.0f;       // radians
    TimeCurve translate_curve_x{{10.0f, 0.0f, 100.0f, 0.0f, 0.0025f}};
    TimeCurve translate_curve_y{{10.0f, 0.0f, 100.0f, 0.0f, 0.0025f}};
    TimeCurve rotate{{5.0f, 0.0f, 100.0f, 0.0f, 0.01f}};
    RangedValue impact{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};

    bool operator==(const GateWeave&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

} // namespace lumivant::states
