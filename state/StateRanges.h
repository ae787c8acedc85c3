#pragma once
// Keeps an edit state read from outside inside the ranges the program's controls allow. Works on
// the JSON form before the state is read from it; every reader of documents that carry a state
// (preset files, the catalog's edit documents) runs clampDocumentState first.
#include <nlohmann/json_fwd.hpp>

#include <string>

namespace lumivant::states {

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

// clampToRanges on the "state" member of the document's record: the root object's member named
// `recordKey`, or its first member when `recordKey` is null. The text is rewritten only when a
// record was corrected; text that is no such document is left to the reader's archive, whose
// message the caller then sees.
RangeCheck clampDocumentState(std::string& text, const char* recordKey);

} // namespace lumivant::states
