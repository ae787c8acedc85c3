#pragma once
// Light spreading around bright areas and the darkening of the frame edges: the halation, bloom
// and vignette sections with their nested records (none of the nested records is versioned).
#include <cstdint>

#include "state/RangedValue.h"

namespace lumivant::states {

// The mask display switch of a section ("Mask Mode"); level is not changed by any tool.
struct MaskView {
    bool mode = false;
    float level = 1.0f;
    bool operator==(const MaskView&) const = default;
    template <class Archive> void serialize(Archive& ar);
};

// Edge mask of the bloom source; only details_radius is a control.
struct EdgesMask {
    float edge_radius = 5.0f;
    float edge_width = 4.0f;
    float edge_strength = 2.0f;
    RangedValue details_radius{50.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    bool operator==(const EdgesMask&) const = default;
    template <class Archive> void serialize(Archive& ar);
};

// The layout of BoundedValue with "upper_value" as the value's key.
struct BloomThresholds {
    float upper_value = 80.0f;
    float min = 0.0f;
    float max = 100.0f;
    bool operator==(const BloomThresholds&) const = default;
    template <class Archive> void serialize(Archive& ar);
};

struct InverseMask {
    float edge_radius = 32.0f;
    bool operator==(const InverseMask&) const = default;
    template <class Archive> void serialize(Archive& ar);
};

// The glow: highlight threshold, spread ("Diffusion") and gain ("Amplify").
struct BloomCore {
    BloomThresholds thresholds;
    RangedValue diffusion_amount{70.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    RangedValue brightness_amplify{50.0f, 0.0f, 100.0f, 0.0f, 1.1f};
    InverseMask inverse_mask;
    bool operator==(const BloomCore&) const = default;
    template <class Archive> void serialize(Archive& ar);
};

struct Bloom {
    bool include = true; // not saved
    bool enabled = false;
    float basic_size = 1080.0f; // reference size of the effect
    MaskView mask_view;
    RangedValue lights_mask_level{100.0f, 0.0f, 100.0f, 0.0f, 1.0f}; // "Save Lights"
    EdgesMask edges_mask;
    BloomCore bloom;
    RangedValue falloff{30.0f, 0.0f, 100.0f, 0.0f, 1.0f}; // "Source Limiter"
    RangedValue saturation{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    RangedValue impact{60.0f, 0.0f, 100.0f, 0.0f, 1.0f};

    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

// The mapped diffusion amount of the glow emitter (times 12) and of the bloom blur (times 36).
float bloom_range_value_x12(const BloomCore& core);
float bloom_range_value_x36(const Bloom& bloom);

// The light range that produces halation: low is "Source Limiter", high "Background Gain".
struct HalationThresholds {
    RangedValue threshold{80.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    RangedValue low{0.0f, 0.0f, 100.0f, 0.0f, 0.95f};
    RangedValue high{80.0f, 0.0f, 100.0f, 0.05f, 1.0f};
    bool operator==(const HalationThresholds&) const = default;
    template <class Archive> void serialize(Archive& ar);
};

struct Halation {
    bool include = true; // not saved
    bool enabled = false;
    float basic_size = 1080.0f; // reference size of the effect
    MaskView mask_view;
    HalationThresholds exposure;
    RangedValue local_diffusion{15.0f, 0.0f, 100.0f, 0.0f, 16.0f};
    RangedValue hue{50.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    RangedValue power{40.0f, 0.0f, 100.0f, -0.5f, 2.0f}; // "Amplify"
    RangedValue smoothness{0.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    RangedValue blue_compensation{0.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    RangedValue global_diffusion{15.0f, 0.0f, 100.0f, 0.0f, 1.5f};
    RangedValue opacity{80.0f, 0.0f, 100.0f, 0.0f, 1.0f}; // "Impact"

    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

// Extent ("Size") and softness ("Feather") of the vignette falloff; saved as the unnamed
// members "value0" (size) and "value1" (feather).
struct VignetteGradient {
    RangedValue size{50.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    RangedValue feather{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    bool operator==(const VignetteGradient&) const = default;
    template <class Archive> void serialize(Archive& ar);
};

// Centre of the vignette, each coordinate in [-1, 1]; coord is saved as "value0" (x), "value1" (y).
struct VignettePosition {
    struct Coord {
        float x = 0.0f;
        float y = 0.0f;
        bool operator==(const Coord&) const = default;
        template <class Archive> void serialize(Archive& ar);
    };
    Coord coord;
    bool in_progress = false; // set while the centre is being dragged
    bool operator==(const VignettePosition&) const = default;
    template <class Archive> void serialize(Archive& ar);
};

struct Vignette {
    bool include = true; // not saved
    bool enabled = false;
    MaskView mask_view;
    VignetteGradient gradient;
    RangedValue exposure{-0.25f, -2.0f, 2.0f, 0.0f, 1.0f};
    VignettePosition position;
    RangedValue ratio{0.0f, -100.0f, 100.0f, 0.0f, 1.0f}; // "Aspect Ratio"
    RangedValue opacity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};

    bool operator==(const Vignette&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

} // namespace lumivant::states
