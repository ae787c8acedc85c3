#include "session/EditHistory.h"

#include "app/Settings.h"

namespace lumivant {

EditHistory& EditHistory::instance() {
    static EditHistory history;
    return history;
}

// The history follows the settings: it takes the undo settings applied last, and every later set.
EditHistory::EditHistory()
    : settingsSubscription_(
          Settings::undoSettingsSubject().subscribe([this](const UndoSettings& settings) { configure(settings); })) {}

void EditHistory::configure(const UndoSettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

UndoSettings EditHistory::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

} // namespace lumivant
