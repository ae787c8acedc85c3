#pragma once
// What the undo history is configured with (from the system settings).

namespace lumivant {

// The sizes a settings file may give the undo history: at least one record, at most 1000 (each
// record is a whole edit of some 40 KB, so one document's history stays under about 40 MB).
inline constexpr int kMinUndoHistorySize = 1;
inline constexpr int kMaxUndoHistorySize = 1000;

struct UndoSettings {
    int saveIntervalMs = 1000;  // changes closer together than this make one undo step
    int maxHistorySize = 100;   // largest number of undo steps kept
    bool enabled = true;

    bool operator==(const UndoSettings&) const = default;
};

} // namespace lumivant
