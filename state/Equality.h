#pragma once
// Whether two sections look the same to the user: the effect tools show which named profile the
// current section matches, and the gate cache sees whether the overscan settings changed. Only
// the members that describe the look are compared, each with its own tolerance; switches such as
// `enabled` and the mask display are not. All comparisons are strict and absolute, and the
// tolerances are taken from the left operand, so the relations are not symmetric.
#include "state/RangedValue.h"

namespace lumivant::states {

struct Bloom;
struct Halation;
struct Grain;
struct FilmDamage;
struct PatchState;
struct Overscan;

namespace tolerance {
inline constexpr float float_epsilon = 1.1920929e-7f;      // 2^-23: Bloom's plain floats
inline constexpr float overscan_value = 1e-5f;             // overscan ranged values
inline constexpr float overscan_exposure = 0.001f;         // overscan exposure, stops
inline constexpr float half = 0.5f;                        // ranged and bounded values
} // namespace tolerance

// value, max and min each differ by less than |1 / a.max * 0.5|.
bool nearlyEqual(const BoundedValue& a, const BoundedValue& b);

bool operator==(const Bloom& a, const Bloom& b);
bool operator==(const Halation& a, const Halation& b);
bool operator==(const Grain& a, const Grain& b);
// Ids exactly equal, then the six ranged values by RangedValue::nearlyEqual.
bool operator==(const PatchState& a, const PatchState& b);
// Holds a's lock. Every entry of a needs an equal entry of the same id in b; entries of b that a
// lacks are ignored.
bool operator==(const FilmDamage& a, const FilmDamage& b);
// Takes no lock: both sections belong to the calling thread.
bool operator==(const Overscan& a, const Overscan& b);

} // namespace lumivant::states
