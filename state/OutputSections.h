#pragma once
// The last stage of the pipeline (overall strength, output colour space, display overlays) and
// the per-effect switches of the batch export.
#include <cstdint>

#include "state/RangedValue.h"

namespace lumivant::states {

struct FalseColors {
    bool include = true; // not saved
    bool enabled = false;
    bool scale_enabled = true; // show the false-colour scale
    bool operator==(const FalseColors&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

// Clipping overlay: luminance at or below low is painted blue, at or above high red.
struct ClippingColors {
    bool include = true; // not saved
    bool enabled = false;
    float low = 5.0f / 255.0f;    // not saved
    float high = 250.0f / 255.0f; // not saved
    bool operator==(const ClippingColors&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

// Output has no enabled flag; its second flag is space_active.
struct Output {
    bool include = true; // not saved
    bool space_active = true;
    FalseColors false_colors;
    ClippingColors clipping_colors;
    RangedValue opacity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f}; // "Total impact" of the film treatment

    bool operator==(const Output&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

// Saved with flat keys made of the member path ("options.resolution", "enabled.grain", ...).
struct Export {
    struct Options {
        std::int32_t resolution = 1;
        bool operator==(const Options&) const = default;
    };
    struct Enabled {
        bool grain = false;
        bool bloom = false;
        bool halation = false;
        bool vignette = false;
        bool film_damage = false;
        bool auto_expand = false;
        bool film_breath = false;
        bool gate_weave = false;
        bool overscan = false;
        bool camera_profile = true;
        bool film_compression = true;
        bool developer = true;
        bool operator==(const Enabled&) const = default;
    };
    Options options;
    Enabled enabled;

    bool operator==(const Export&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

} // namespace lumivant::states
