#pragma once
// Settings that act before the film pipeline: the two raw decoders' settings and the source
// (input colour profile) settings of one image. Global namespace, as stored documents name them.
#include <cstdint>
#include <string>

#include "state/RangedValue.h"

// Tone adjustment applied to a decoded raw image.
struct ToneSettings {
    lumivant::states::RangedValue exposure{0.0f, -100.0f, 100.0f, 0.0f, 1.0f};
    lumivant::states::RangedValue contrast{0.0f, -100.0f, 100.0f, 0.0f, 1.0f};
    lumivant::states::RangedValue shadows{0.0f, -100.0f, 100.0f, 0.0f, 1.0f};
    lumivant::states::RangedValue highlights{0.0f, -100.0f, 100.0f, 0.0f, 1.0f};

    bool operator==(const ToneSettings&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

// White-balance requests understood by both raw decoders; any other text asks for neither.
namespace raw_white_balance {
inline constexpr const char* camera = "camera";
inline constexpr const char* automatic = "auto";
} // namespace raw_white_balance

// Settings of the platform's raw decoder.
struct AppleRawSettings {
    std::string white_balance = raw_white_balance::camera;
    ToneSettings tone;

    bool operator==(const AppleRawSettings&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

// Settings of the system's own raw-decoding library.
struct LumRawSettings {
    std::string white_balance = raw_white_balance::camera;
    lumivant::states::RangedValue gain{0.0f, 0.0f, 3.0f, 0.0f, 1.0f};
    lumivant::states::RangedValue gain_preserve_hl{0.0f, 0.0f, 100.0f, 0.0f, 1.0f};
    ToneSettings tone;

    bool operator==(const LumRawSettings&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

// The input colour profile: the raster loader fills in the name under which it registered the
// image's embedded profile, or the default profile's name.
struct SourceSettings {
    std::string icc_profile;

    bool operator==(const SourceSettings&) const = default;
    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};
