#pragma once
// What the undo history is configured with (from the system settings).

namespace lumivant {

struct UndoSettings {
    int saveIntervalMs = 1000;  // changes closer together than this make one undo step
    int maxHistorySize = 100;   // largest number of undo steps kept
    bool enabled = true;

    bool operator==(const UndoSettings&) const = default;
};

} // namespace lumivant
