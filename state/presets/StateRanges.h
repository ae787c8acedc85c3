#pragma once
// Keeps an edit state read from outside inside the ranges the program's controls allow.
#include "state/State.h"

namespace lumivant::presets {

// Every slider record (value, min, max) of the state gets the range of the same record of a
// plain state and its value is clamped into it; a record without a counterpart (an extra
// film-damage entry) is clamped into its own range. False, with the state unchanged, when a
// number is not finite.
bool clampToRanges(State& state);

} // namespace lumivant::presets
