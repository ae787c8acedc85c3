/*
 * Turns the stream of applied edits into undo records. recordChange saves a state at once or parks
 * it in pending_, depending on the time since lastSaveTime_; saveRecord then writes to whichever
 * document is current and moves its index. Since pending_ does not remember its document,
 * flushPending has to run before another one becomes current. step picks the neighbouring record
 * under the lock, and undo and redo apply it once the lock is released. mutex_ is not recursive,
 * so the private methods expect it held and must not call the public ones that take it.
 */
#include "session/EditHistory.h"

#include "app/Log.h"
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "session/EditorSession.h"

#include <algorithm>
#include <utility>

namespace lumivant {

namespace {

constexpr const char* kEditHistoryTag = "[Undo]";

EditHistory::TimePoint steadyNow() { return std::chrono::steady_clock::now(); }

// The current document's records; null without one.
Document* recordList() { return EditorSession::instance().currentDocument(); }

} // namespace

EditHistory& EditHistory::instance() {
    static EditHistory history;
    return history;
}

// The history follows the settings: it takes the undo settings applied last, and every later set.
EditHistory::EditHistory()
    : clock_(steadyNow), lastSaveTime_(clock_()),
      settingsSubscription_(
          Settings::undoSettingsSubject().subscribe([this](const UndoSettings& settings) { configure(settings); })) {}

// A smaller maxHistorySize shortens a list only when its next record is saved, while enabled acts
// at once on step, canUndo and canRedo.
void EditHistory::configure(const UndoSettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

UndoSettings EditHistory::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

EditHistory::Clock EditHistory::setClock(Clock clock) {
    std::lock_guard lock(mutex_);
    Clock previous = std::exchange(clock_, clock ? std::move(clock) : Clock(steadyNow));
    // Read from the new clock, because a difference between the times of two clocks would mean
    // nothing.
    lastSaveTime_ = clock_();
    pending_.reset();
    return previous;
}

// The none checks come first because none is 0 and would win the minimum: 0 and 3 give 3, while 2
// and 3 give 2.
std::int32_t EditHistory::combineKinds(std::int32_t a, std::int32_t b) {
    if (a == change_kind::none) return b;
    if (b == change_kind::none) return a;
    return std::min(a, b);
}

void EditHistory::recordChange(const EditSettings& editSettings) {
    // A state applied by undo or redo is in the list already; recording it again would cut off the
    // redo tail.
    if (editSettings.from_history || editSettings.skip_history) return;
    std::lock_guard lock(mutex_);
    if (!settings_.enabled) return;
    const TimePoint now = clock_();
    const auto sinceSave = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastSaveTime_).count();
    // The record that takes the place of the pending one holds its change as well.
    const std::int32_t kind =
        combineKinds(pending_ ? pending_->change_kind : change_kind::none, editSettings.change_kind);
    // No timer runs here, only a later change or a flush saves what waits. With an interval of 500
    // ms and a save at 0, changes at 200 and 400 wait, the second replacing the first, and one at
    // 500 is saved. lastSaveTime_ moves only on a save, so a long drag still leaves records along
    // its way.
    if (sinceSave < settings_.saveIntervalMs) {
        pending_ = editSettings;
        pending_->change_kind = kind;
        return;
    }
    EditSettings record = editSettings;
    record.change_kind = kind;
    saveRecord(record);
    lastSaveTime_ = now;
    pending_.reset();
}

void EditHistory::saveRecord(const EditSettings& editSettings) {
    Document* document = recordList();
    if (!document) {
        log(levels::error, kEditHistoryTag, "Invalid record list on saving state");
        return;
    }
    EditSettings record = editSettings;
    // Undo and redo apply a record again, and request flags left in it would be raised again each
    // time.
    record.clearRequestFlags();
    std::vector<EditSettings>& records = document->historyRecords;
    int& index = document->historyIndex;
    // The first record is the state undo can return to, not a step to undo: index 0 leaves canUndo
    // false.
    if (records.empty()) {
        records.push_back(std::move(record));
        index = 0;
        return;
    }
    // With five records and index 2, records 3 and 4 go and the new one becomes number 3.
    if (index < static_cast<int>(records.size()) - 1) {
        records.erase(records.begin() + index + 1, records.end()); // the redo tail
    }
    records.push_back(std::move(record));
    index = static_cast<int>(records.size()) - 1;
    trim(records, index);
}

// Drops the oldest records and shifts the index along, so it still names the same record: with a
// limit of 50, the 51st record moves the index from 50 to 49. One record stays even if the limit
// is 0.
void EditHistory::trim(std::vector<EditSettings>& records, int& index) const {
    while (static_cast<int>(records.size()) > settings_.maxHistorySize && records.size() >= 2) {
        records.erase(records.begin());
        if (index > 0) --index;
    }
}

void EditHistory::savePendingLocked() {
    if (!pending_) return;
    saveRecord(*pending_);
    // A flush counts as a save, so the next change waits a full interval again.
    lastSaveTime_ = clock_();
    pending_.reset();
}

void EditHistory::flushPending() {
    std::lock_guard lock(mutex_);
    savePendingLocked();
}

bool EditHistory::hasPending() const {
    std::lock_guard lock(mutex_);
    return pending_.has_value();
}

std::optional<EditSettings> EditHistory::step(int direction) {
    std::lock_guard lock(mutex_);
    const bool back = direction < 0;
    if (!settings_.enabled) {
        log(levels::warning, kEditHistoryTag, "Undo system is disabled");
        return std::nullopt;
    }
    Document* document = recordList();
    if (!document) {
        log(levels::error, kEditHistoryTag, back ? "Invalid record list on undo" : "Invalid record list on redo");
        return std::nullopt;
    }
    const std::vector<EditSettings>& records = document->historyRecords;
    int& index = document->historyIndex;
    if (records.empty()) {
        log(levels::error, kEditHistoryTag, back ? "Cannot undo - history is empty" : "Cannot redo - history is empty");
        return std::nullopt;
    }
    if (back ? index <= 0 : index >= static_cast<int>(records.size()) - 1) {
        log(levels::error, kEditHistoryTag,
            back ? "Cannot undo - already at oldest state" : "Cannot redo - already at newest state");
        return std::nullopt;
    }
    // The restart of the change being stepped over, and of the record's own change.
    const std::int32_t stepped = records[index].change_kind;
    // Moves the document's index itself, through the reference, before the record is applied.
    index += back ? -1 : 1;
    // A copy, so the combined kind goes to the caller and the stored record keeps its own. Going
    // back, the change undone is that of the record left; going forward, it is that of the record
    // reached. Combining both serves either direction: leaving kind 2 for a record of kind 3 gives
    // 2.
    EditSettings record = records[index];
    record.change_kind = combineKinds(stepped, record.change_kind);
    return record;
}

void EditHistory::undo() {
    // The waiting state has to become the newest record first; otherwise the step would start from
    // the record before it and go back one too far.
    flushPending();
    std::optional<EditSettings> record = step(-1);
    if (!record) return;
    // Applied outside the lock: applying records (and so takes the lock) again.
    record->from_history = true;
    EditorSession::instance().applyEditSettings(*record, true, false);
    UIStateStore::instance().publish();
}

void EditHistory::redo() {
    std::optional<EditSettings> record = step(+1);
    if (!record) return;
    record->from_history = true;
    EditorSession::instance().applyEditSettings(*record, true, false);
    UIStateStore::instance().publish();
}

void EditHistory::adoptSourceProfile(const std::string& before, const std::string& loaded) {
    if (before == loaded) return;
    std::lock_guard lock(mutex_);
    const auto adopt = [&](EditSettings& record) {
        if (record.source.icc_profile == before) record.source.icc_profile = loaded;
    };
    // The pending state joins the list later and would bring the old name back. Records that hold
    // any name other than before are left alone.
    if (pending_) adopt(*pending_);
    if (Document* document = recordList()) {
        for (EditSettings& record : document->historyRecords) adopt(record);
    }
}

// Looks at saved records only; whether a change still waits is told by hasPending.
bool EditHistory::canUndo() const {
    std::lock_guard lock(mutex_);
    const Document* document = recordList();
    return settings_.enabled && document && !document->historyRecords.empty() && document->historyIndex > 0;
}

bool EditHistory::canRedo() const {
    std::lock_guard lock(mutex_);
    const Document* document = recordList();
    return settings_.enabled && document &&
           document->historyIndex < static_cast<int>(document->historyRecords.size()) - 1;
}

} // namespace lumivant
