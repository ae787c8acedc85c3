#include "ui/lists/RetiredCells.h"

#include "ui/lists/BaseListItem.h"

#include <QElapsedTimer>

#include <algorithm>

namespace lumivant {

RetiredCells::RetiredCells(QObject* parent) : QObject(parent) {
    // A zero timer: a slice runs once the turn's input and paints are handled.
    slice_.setSingleShot(true);
    slice_.setInterval(0);
    connect(&slice_, &QTimer::timeout, this, &RetiredCells::deleteSlice);
}

void RetiredCells::retire(BaseListItem* cell) {
    // Blocked signals mark a retired cell: a list never silences a cell it shows.
    if (cell->signalsBlocked()) {
        return;
    }
    if (!cell->isHidden()) {
        cell->hide();
    }
    cell->blockSignals(true);
    waiting_.emplace_back(cell);
    if (!slice_.isActive()) {
        slice_.start();
    }
}

bool RetiredCells::rescue(BaseListItem* cell) {
    if (!cell->signalsBlocked()) {
        return false;
    }
    const auto found = std::find(waiting_.begin(), waiting_.end(), cell);
    if (found == waiting_.end()) {
        return false;
    }
    *found = nullptr; // passed over when its slice comes
    cell->blockSignals(false);
    return true;
}

std::size_t RetiredCells::count() const {
    return static_cast<std::size_t>(
        std::count_if(waiting_.begin(), waiting_.end(), [](const QPointer<BaseListItem>& cell) { return !cell.isNull(); }));
}

void RetiredCells::deleteSlice() {
    QElapsedTimer spent;
    spent.start();
    bool deleted = false;
    while (!waiting_.empty() && !(deleted && std::chrono::nanoseconds(spent.nsecsElapsed()) >= kSlice)) {
        BaseListItem* cell = waiting_.front().data();
        waiting_.pop_front();
        if (cell != nullptr) {
            delete cell;
            deleted = true;
        }
    }
    if (!waiting_.empty()) {
        slice_.start();
    }
}

} // namespace lumivant
