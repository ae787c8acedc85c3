#pragma once
// Keeps an edit state read from outside inside the ranges the program's controls allow. Works on
// the JSON form before the state is read from it, so a state is parsed only once.
#include <nlohmann/json_fwd.hpp>

namespace lumivant::presets {

enum class RangeCheck {
    unchanged,
    corrected,   // some record was brought into its range
    notFinite,   // a number is not finite, or too large for the float it is read into
};

// Every slider record (an object with numeric "value", "min" and "max") of the state's JSON gets
// the range of the same record of a plain state and its value is clamped into it; a record
// without a counterpart (an extra film-damage entry, a key of an older version) is clamped into
// its own range. Integer counts and choices (frame periods and lengths, the overscan's
// perforation mode and film orientation) are brought into their ranges too.
RangeCheck clampToRanges(nlohmann::ordered_json& stateJson);

} // namespace lumivant::presets
