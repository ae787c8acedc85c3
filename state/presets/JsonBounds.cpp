/*
 * Walks the text once, tracking only the nesting depth and whether it is inside a string, and
 * stops at the first character that breaks a bound.
 */
#include "state/presets/JsonBounds.h"

namespace lumivant::presets {

std::optional<std::string> checkJsonBounds(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // With maxDepth 64 the 64th open bracket passes and the 65th is refused.
            if (++depth > maxDepth) return "Preset file is nested too deeply";
            break;
        case ']':
        case '}':
            --depth;
            break;
        // Outside strings, JSON's own words true, false and null are lowercase, so one capital
        // letter is enough to decide.
        case 'N': // NaN
        case 'I': // Infinity, -Infinity
            return "Preset file holds a number that is not finite";
        default:
            break;
        }
    }
    return std::nullopt;
}

} // namespace lumivant::presets
