#pragma once
// The seven built-in film formats as plain numbers: ids, captions, gate geometry, perforation
// strips. The gate catalogue is built from this table, and the artwork generator (tools/artwork)
// draws the gate frames and perforation strips from the same numbers, so the embedded images always
// agree with the catalogue's geometry.
#include <array>
#include <cstddef>
#include <string_view>

namespace lumivant::gate_formats {

// How the perforation holes of a format look (drawn by the artwork generator).
enum class PerforationStyle {
    Super8,        // one small rounded hole in the middle of the strip
    Sixteen,       // one hole split across the top and bottom edges
    ThirtyFive,    // negative: Bell & Howell barrel holes; positive: Kodak Standard holes
    SixtyFive,     // Kodak Standard holes on both strips
};

struct GateFormat {
    std::string_view id;
    std::string_view name;
    float aspect_ratio;
    int frame_width;  // pixels of every gate shape image
    int frame_height; // also the height of the perforation strips
    // The picture window: top-left (left, top), bottom-right (right, bottom), in frame pixels.
    int window_left;
    int window_top;
    int window_right;
    int window_bottom;
    std::string_view perforation_id;
    std::string_view perforation_name;
    bool perforation_left;  // strip drawn on the left side of the frame
    bool perforation_right; // strip drawn on the right side of the frame
    float perforation_exposure;
    int strip_width;
    int perforations_per_strip;
    PerforationStyle perforation_style;
    // Formats that carry byte-identical artwork of another format (index into kFormats), or -1.
    int shapes_shared_with;
    int strips_shared_with;
};

inline constexpr std::size_t kFormatCount = 7;

inline constexpr std::array<GateFormat, kFormatCount> kFormats{{
    {"film_gates_super_8mm_133", "Super 8mm 1.33:1", 1.33f, 4096, 2254, 780, 50, 3640, 2204,
     "film_perforations_super_8mm_133", "Film Perforations Super 8mm", true, false, 0.0f, 1077, 1,
     PerforationStyle::Super8, -1, -1},
    {"film_gates_standard_16mm_137", "Standard 16mm 1.37:1", 1.37f, 4096, 2254, 620, 50, 3490, 2204,
     "film_perforations_standard_16mm_137", "Film Perforation Standard 16mm", true, true, 0.0f, 663, 1,
     PerforationStyle::Sixteen, -1, -1},
    {"film_gates_super_16mm_166", "Super 16mm 1.66:1", 1.66f, 4420, 2254, 580, 50, 4260, 2204,
     "film_perforations_standard_16mm_166", "Film Perforation Ultra 16mm", true, false, 0.0f, 663, 1,
     PerforationStyle::Sixteen, -1, 1},
    {"film_gates_ultra_16mm_185", "Ultra 16mm 1.85:1", 1.85f, 4096, 2254, 380, 200, 3740, 2050,
     "film_perforations_ultra_16mm_185", "Film Perforation Ultra 16mm", false, true, 0.0f, 663, 1,
     PerforationStyle::Sixteen, -1, 1},
    {"film_gates_academy_super_35mm_137", "Super 35mm 1.37:1", 1.37f, 4096, 2254, 620, 50, 3490, 2204,
     "film_perforations_academy_super_35mm_137", "Film Perforations Academy Super 35mm", true, true, 1.0f,
     791, 4, PerforationStyle::ThirtyFive, 1, -1},
    {"film_gates_widescreen_35mm_185", "Widescreen 35mm 1.85:1", 1.85f, 4096, 1654, 624, 36, 3490, 1616,
     "film_perforations_widescreen_35mm_185", "Film Perforations Widescreen 35mm", true, true, 1.0f, 790,
     3, PerforationStyle::ThirtyFive, -1, -1},
    {"film_gates_ultra_panavision_65mm_276", "Ultra Panavision 65mm 2.76:1", 2.76f, 8400, 2808, 590, 50, 7800,
     2750, "film_perforations_ultra_panavision_65mm_276", "Film Perforations Ultra Panavision 65mm", true,
     true, 1.0f, 790, 5, PerforationStyle::SixtyFive, -1, -1},
}};

// The four gate shapes every format carries, in catalogue order.
struct GateShape {
    std::string_view id;
    std::string_view name;
};
inline constexpr std::size_t kShapeCount = 4;
inline constexpr std::array<GateShape, kShapeCount> kShapes{{
    {"film_gate_neat_normal", "Neat Normal"},
    {"film_gate_neat_sharp", "Neat Sharp"},
    {"film_gate_neat_rounded", "Neat Rounded"},
    {"film_gate_empty", "OFF"},
}};
inline constexpr std::size_t kEmptyShape = 3;

// Six image sets per format: the four shapes, then the negative and positive perforation strips.
inline constexpr std::size_t kSetsPerFormat = 6;
inline constexpr std::size_t kSetCount = kFormatCount * kSetsPerFormat;
inline constexpr std::size_t kNegativeStripLayer = 4;
inline constexpr std::size_t kPositiveStripLayer = 5;
inline constexpr std::size_t kTakesPerSet = 10;

inline constexpr std::size_t set_index(std::size_t format, std::size_t layer) {
    return format * kSetsPerFormat + layer;
}
// Images in a set: the OFF shape has one fully transparent frame, every other layer ten takes.
inline constexpr std::size_t images_in_layer(std::size_t layer) {
    return layer == kEmptyShape ? 1 : kTakesPerSet;
}

// A perforation record that no format uses, and a square gate geometry that no format uses; kept
// for formats that may be added (instant film).
inline constexpr std::string_view kPolaroidPerforationId = "film_perforations_polaroid_base";
inline constexpr std::string_view kPolaroidPerforationName = "Polaroid Base";

} // namespace lumivant::gate_formats
