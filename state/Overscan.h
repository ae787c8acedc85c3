#pragma once
// The overscan section: the film gate and gate shape drawn around the image, perforations, and
// how the image sits in the gate. Owns a recursive lock like the film-damage section.
#include <cstdint>
#include <mutex>
#include <string>

#include "state/RangedValue.h"

namespace lumivant::states {

// Perforation drawing modes ("Perforation Mode").
namespace perforation_mode {
inline constexpr std::int32_t negative = 0;
inline constexpr std::int32_t positive = 1;
inline constexpr std::int32_t off = 2;
} // namespace perforation_mode

// Orientation of the film strip ("Film Orientation").
namespace film_orientation {
inline constexpr std::int32_t vertical = 0;
inline constexpr std::int32_t horizontal = 1;
} // namespace film_orientation

inline constexpr const char* defaultGateId = "film_gates_academy_super_35mm_137";
inline constexpr const char* defaultGateShapeId = "film_gate_neat_normal";

struct Overscan {
    bool include = true; // not saved
    bool enabled = false;
    std::string id = defaultGateId;                  // film gate ("Gate Type")
    std::string gate_shape_id = defaultGateShapeId;  // gate shape ("Gate Shape")
    RangedValue scale{0.0f, 0.0f, 100.0f, 1.0f, 2.0f};
    RangedValue gate_defocus{0.0f, 0.0f, 100.0f, 0.0f, 25.0f};
    // The output range runs downwards: the default 100 maps to 0.5, 0 to 1.
    RangedValue lens_zoom{100.0f, 0.0f, 100.0f, 1.0f, 0.5f};
    RangedValue offset_x{0.0f, -100.0f, 100.0f, -0.5f, 0.5f};
    RangedValue offset_y{0.0f, -100.0f, 100.0f, -0.5f, 0.5f};
    float exposure = 0.0f; // stops
    bool static_gate = true;
    std::int32_t perforation_mode = perforation_mode::negative;
    std::int32_t film_orientation = film_orientation::vertical;
    bool flip = false;
    mutable std::recursive_mutex lock; // never copied

    // Takes the default gate's id from the gate repository when it knows the gate.
    Overscan();
    Overscan(const Overscan& other);
    // Holds both locks (without lock-order deadlock); assigning a section to itself keeps it.
    Overscan& operator=(const Overscan& other);
    void copyFrom(const Overscan& other) { *this = other; }

    template <class Archive> void save(Archive& ar, std::uint32_t version) const;
    template <class Archive> void load(Archive& ar, std::uint32_t version);

private:
    void copyMembers(const Overscan& other);
};

} // namespace lumivant::states
