#include "session/EditHistory.h"

namespace lumivant {

EditHistory& EditHistory::instance() {
    static EditHistory history;
    return history;
}

void EditHistory::configure(const UndoSettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

UndoSettings EditHistory::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

} // namespace lumivant
