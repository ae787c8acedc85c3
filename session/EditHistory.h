#pragma once
// The application-wide undo history. So far it holds the settings it records with; recording,
// undo and redo come with the editing session.
#include "app/Subject.h"
#include "app/UndoSettings.h"

#include <mutex>

namespace lumivant {

class EditHistory {
public:
    static EditHistory& instance();

    // Stores the settings under the history's lock; they apply to states recorded afterwards.
    void configure(const UndoSettings& settings);
    UndoSettings settings() const;

private:
    EditHistory();

    mutable std::mutex mutex_;
    UndoSettings settings_;
    rx::Disposable settingsSubscription_;
};

} // namespace lumivant
