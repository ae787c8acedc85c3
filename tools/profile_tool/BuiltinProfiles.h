#pragma once
// The built-in profile set: a small range of film stocks (one or more for every category the
// catalogue sorts by: colour negative, motion picture, slide, black and white, instant, exotic,
// cross-processed and one unsorted reference) and print media, each defined by its look.
#include "tools/profile_tool/FilmLook.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumivant::tools {

enum class ProfileKind { film, print };

struct BuiltinProfile {
    ProfileKind kind = ProfileKind::film;
    std::string id;
    std::string caption;
    std::string description;
    std::string tags;
    std::uint32_t iso = 100;
    std::int32_t filmType = 0;  // see FilmType
    std::int32_t colorType = 0; // 0 colour, 1 monochrome
    std::int32_t expandMode = 0;
    float expandImpact = 1.0f;
    FilmLook look;
};

// Film types this set writes into the records.
namespace film_type {
inline constexpr std::int32_t unsorted = 0, colorNegative = 1, motionPicture = 2, slide = 3, blackAndWhite = 4,
                              instant = 5, exotic = 6, cross = 7, printMedia = 8;
}

const std::vector<BuiltinProfile>& builtinProfiles();

} // namespace lumivant::tools
