#pragma once
// One command row as a line of text, so a table test can state every row as the user meets it:
// key | title | tooltip | hotkey | flags | predicate, with the notification text appended on request.
#include "commands/CommandInfo.h"

#include <sstream>
#include <string>
#include <utility>

namespace lumivant::test {

// P R N L B H as the flags are on; G: a key gate; -: no action; !: starts enabled.
inline std::string rowFlags(const commands::CommandInfo& row) {
    std::string flags;
    const std::pair<bool, char> bits[]{{row.onKeyPress, 'P'},        {row.onKeyRelease, 'R'},
                                       {row.ignoreInLineEdit, 'N'},  {row.onlyInLineEdit, 'L'},
                                       {row.titleAsButtonText, 'B'}, {row.hideWhenDisabled, 'H'}};
    for (const auto& [on, letter] : bits) {
        if (on) flags += letter;
    }
    if (row.initiallyEnabled) flags += '!';
    if (row.keyGate) flags += 'G';
    if (!row.action) flags += '-';
    return flags;
}

inline std::string rowLine(const commands::CommandInfo& row, bool withNotification = false) {
    std::ostringstream line;
    line << row.key << " | " << row.title << " | " << row.tooltip << " | " << row.hotkey.toString() << " | "
         << rowFlags(row) << " | " << (row.isEnabled ? "predicate" : "none");
    if (withNotification) line << " | " << row.feedbackText;
    return line.str();
}

} // namespace lumivant::test
