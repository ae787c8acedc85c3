#pragma once
// The application-wide undo history. The records live in each open Document (historyRecords and
// historyIndex), so every document keeps its own; this object decides when a change becomes a
// record, keeps at most one pending record, trims the list, and steps back and forth by applying
// a stored record through the editing session. Follows the settings' undo subject.
//
// While a slider is dragged a record is saved at most once per save interval; the last state of
// the drag waits as the pending record until the next change after the interval (which saves
// that later state instead), a flush, or an undo. A record keeps its change kind: the earliest
// renderer restart of the changes it holds. Refusals are log lines, tag "[Undo]".
#include "app/Subject.h"
#include "app/UndoSettings.h"
#include "state/EditSettings.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace lumivant {

class EditHistory {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    static EditHistory& instance();

    // Stores the settings under the history's lock; they apply to states recorded afterwards.
    void configure(const UndoSettings& settings);
    UndoSettings settings() const;

    // The current document's state after an applied change. Ignored while disabled and for
    // records with from_history or skip_history set.
    void recordChange(const EditSettings& editSettings);
    // Saves the pending record now (a document is left, an undo begins).
    void flushPending();
    // Step one record back or forward and apply it through the session; publish the UI state.
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    bool hasPending() const;
    // The loader named the file's own colour profile: the current document's records that hold
    // the name it had before (made before the file was read) take the file's, so that stepping
    // back never changes the profile of an image nobody set one for.
    void adoptSourceProfile(const std::string& before, const std::string& loaded);

    // Tests: replaces the steady clock (an empty one restores it) and returns the one replaced.
    // The last save counts as made now by the new clock; a pending record is dropped.
    Clock setClock(Clock clock);

    // The smaller of two kinds that name a restart; a kind of 0 names none and gives way.
    static std::int32_t combineKinds(std::int32_t a, std::int32_t b);

private:
    EditHistory();

    // All under the lock.
    void saveRecord(const EditSettings& editSettings);
    void trim(std::vector<EditSettings>& records, int& index) const;
    void savePendingLocked();
    // The record after stepping, or nothing after a refusal.
    std::optional<EditSettings> step(int direction);

    mutable std::mutex mutex_;
    Clock clock_;
    TimePoint lastSaveTime_;
    std::optional<EditSettings> pending_;
    UndoSettings settings_;
    rx::Disposable settingsSubscription_;
};

} // namespace lumivant
