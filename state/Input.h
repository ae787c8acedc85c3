#pragma once
// The input section: how the source image enters the film pipeline (colour space, camera profile
// with exposure compensation, white balance, chromatic-aberration reduction, developer).
#include <cstdint>

#include "state/CLutFile.h"
#include "state/ColorSpace.h"
#include "state/RangedValue.h"

namespace lumivant::states {

struct Camera {
    bool include = true; // not saved
    bool enabled = true;
    CLutFile profile;

    // Exposure compensation of the camera stage. Not registered: written with version 0.
    struct Exposure {
        bool enabled = true;
        float compensation = 0.0f;
        float min = -3.0f;
        float max = 3.0f;
        float delim = 4.0f;

        bool operator==(const Exposure&) const = default;
        template <class Archive> void serialize(Archive& ar, std::uint32_t version);
    };
    Exposure exposure;

    bool operator==(const Camera&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

struct WhiteBalance {
    RangedValue temperature{0.0f, -100.0f, 100.0f, -0.8f, 0.8f};
    RangedValue tint{0.0f, -100.0f, 100.0f, -0.8f, 0.8f};

    bool operator==(const WhiteBalance&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

// Chromatic-aberration reduction.
struct CAReduction {
    bool include = true; // not saved
    bool enabled = false;
    float basic_size = 720.0f;
    RangedValue amount{50.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    RangedValue details{50.0f, 0.0f, 100.0f, 0.0f, 6.0f};

    bool operator==(const CAReduction&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

struct Developer {
    bool include = true; // saved only by version 1 and older documents
    bool enabled = false;
    RangedValue contrast{0.0f, -100.0f, 100.0f, -1.0f, 1.0f};
    RangedValue midtone_point{0.0f, -50.0f, 50.0f, -0.5f, 0.5f};
    RangedValue color_contrast{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    RangedValue color_boost{0.0f, -100.0f, 100.0f, -1.0f, 1.0f};

    bool operator==(const Developer&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

struct Input {
    bool include = true; // not saved
    bool enabled = false;
    bool precision_half = true;
    bool space_active = true;
    ColorSpace space;         // saved flattened as "space.*"
    ColorSpace working_space; // not saved
    Camera camera;
    WhiteBalance wb;
    CAReduction ca_reduction;
    Developer developer;

    template <class Archive> void save(Archive& ar, std::uint32_t version) const;
    template <class Archive> void load(Archive& ar, std::uint32_t version);
};

} // namespace lumivant::states
