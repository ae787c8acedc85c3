#pragma once
// The negative of the film process: the film profile, the film compression stage and the expand
// (levels) stage.
#include <cstdint>

#include "state/CLutFile.h"
#include "state/RangedValue.h"

namespace lumivant::states {

// A film-profile record; the print section holds a second one as its print medium.
struct FilmProfile {
    bool include = true; // not saved
    bool enabled = true;
    bool compensate_paper = false;
    float iso_index = 0.0f; // the film's exposure-index step
    RangedValue opacity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f}; // strength of the profile stage; not saved
    bool compression_enabled = true;
    RangedValue compression_impact{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    CLutFile profile;

    bool operator==(const FilmProfile&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

struct FilmCompression {
    bool include = true; // not saved
    bool enabled = false;
    RangedValue impact{60.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    Cut white_point{100.0f, 50.0f, 120.0f};
    RangedValue range{30.0f, 0.0f, 100.0f, 0.0f, 0.9f};
    RangedValue color_density{50.0f, 0.0f, 100.0f, 0.0f, 1.0f};

    bool operator==(const FilmCompression&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

struct Expand {
    bool include = true; // not saved
    bool enabled = true;
    bool auto_enabled = false;
    Cut blacks{0.0f, -20.0f, 30.0f};
    Cut whites{100.0f, 30.0f, 120.0f};

    // Saved flattened as "value.mode" and "value.impact".
    struct Value {
        std::int32_t mode = 0;
        float impact = 1.0f;
        bool operator==(const Value&) const = default;
    };
    Value value;

    // Clipping fractions of the automatic levels; an unversioned record.
    struct Clipping {
        float low = 0.001f;
        float high = 0.001f;
        bool operator==(const Clipping&) const = default;
        template <class Archive> void serialize(Archive& ar);
    };
    Clipping clipping;

    bool operator==(const Expand&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

} // namespace lumivant::states
