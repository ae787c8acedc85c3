#pragma once
// A cheap scan of a JSON text before it is parsed: the parser recurses per nesting level, so a
// file of a few megabytes of "[" would overflow the stack, and a bare NaN or Infinity would
// reach the edit state as a non-finite number.
#include <optional>
#include <string>
#include <string_view>

namespace lumivant::presets {

// Why the text is refused, or nothing when it is within the bounds. Strings are skipped with
// their escapes; the scan does not validate the rest of the syntax (the parser does).
std::optional<std::string> checkJsonBounds(std::string_view text, int maxDepth);

} // namespace lumivant::presets
