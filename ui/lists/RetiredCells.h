#pragma once
// The cells a list view has dropped, deleted a slice at a time on later turns of the GUI thread's
// event loop: a styled cell takes tens of microseconds to delete, so a folder of ten thousand
// dropped at once would hold the window for a third of a second. A retired cell is hidden and
// silent (its signals blocked) until its slice comes; each slice deletes cells, in the order they
// were retired, until its time is spent (always at least one), and starts the next while any wait.
//
//   cells.retire(cell);          // hidden, silent, deleted on a later turn
//   if (cells.rescue(cell)) ...  // listed again before its turn: alive and heard again
//
// Cells still waiting when their list goes are deleted with it, as children of its content.
// GUI thread only.
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <deque>

namespace lumivant {

class BaseListItem;

class RetiredCells : public QObject {
    Q_OBJECT
public:
    // What one slice may spend: well under a frame.
    static constexpr std::chrono::milliseconds kSlice{4};

    explicit RetiredCells(QObject* parent);

    // A cell retired twice is queued once.
    void retire(BaseListItem* cell);
    // Takes a retired cell back (signals unblocked); false for a cell that was not retired.
    bool rescue(BaseListItem* cell);
    // Cells retired and not yet deleted.
    std::size_t count() const;

private:
    void deleteSlice();

    // Null where a cell was rescued, or deleted by something else meanwhile.
    std::deque<QPointer<BaseListItem>> waiting_;
    QTimer slice_;
};

} // namespace lumivant
