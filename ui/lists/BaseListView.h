#pragma once
// A scrolled list of fixed-size cells (BaseListItem): in one row (Horizontal) or in rows of as
// many columns as fit the view's width (Vertical). The view owns its cells, places them at
// computed positions inside a content widget in one pass (no layout manager), keeps a single
// selection or, with multi-selection, Ctrl and Shift selections read from the command manager's
// held modifiers, hands every click to the hooks of the concrete list, and shows "No items to
// display" while it has no cells. Keys are the concrete lists' business (commands bound to slots).
//
// A concrete list sets the item size and spacing (and multi-selection), then fills the view with
// setItems; cells it finds again with findItem keep their state and pictures. Its cells load their
// pictures on the list's own thumbnail lane (ThumbnailLoadLane), as they are shown:
//
//   std::vector<BaseListItem*> cells;
//   for (const std::string& id : ids) {
//       BaseListItem* cell = findItem(id);
//       cells.push_back(cell != nullptr ? cell : new MyItem(id, itemSize(), nullptr));
//   }
//   setItems(cells); // dropped cells are deleted later, a slice a turn (clear() too)
//
// GUI thread only.
#include "app/Handover.h"
#include "app/Subject.h"
#include "ui/widgets/ThumbnailLoadLane.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace lumivant {

class BaseListItem;
class RetiredCells;
class ScrollArea;

class BaseListView : public QWidget, public ThumbnailLoadLane {
    Q_OBJECT
public:
    enum ScrollDirection { Horizontal = 0, Vertical = 1 };

    // Where one layout pass puts the cells.
    struct Layout {
        QSize contentSize;
        std::vector<QPoint> positions;
    };

    BaseListView(ScrollDirection direction, QWidget* parent);
    ~BaseListView() override;

    // Makes the given cells the view's cells, in that order: cells no longer listed are hidden,
    // silenced and deleted on later turns, a slice a turn (RetiredCells.h); new ones are adopted
    // and connected; every cell is
    // placed, and those near the screen shown (the others wait hidden until a scroll brings them
    // near). Passing items() itself only places the cells again.
    void setItems(const std::vector<BaseListItem*>& newItems);
    // Drops every cell and forgets the Shift anchor: setItems with none (a folder of thousands
    // left for an empty one holds the window no longer than a drop does).
    void clear();

    BaseListItem* findItem(const std::string& identifier) const;
    BaseListItem* firstSelectedItem() const;
    int firstSelectedIndex() const;
    std::vector<BaseListItem*> selectedItems() const;

    // Only the cell selected, scrolled into view; no hook runs and the anchor stays.
    void selectSingle(BaseListItem* item);
    // Only the cell at the index selected (none for an index outside the list), scrolled into
    // view; no hook runs and the anchor stays.
    void selectIndexQuietly(int index);
    // For an index inside the list: selectIndexQuietly, then handled as a click on that cell.
    void selectIndex(int index);
    // Every cell deselected, then afterClick.
    void deselectAll();

    ScrollDirection direction() const { return direction_; }
    const std::vector<BaseListItem*>& items() const { return items_; }
    QSize itemSize() const { return itemSize_; }
    QSize spacing() const { return spacing_; }
    bool multiSelection() const { return multiSelection_; }
    // Columns of the last Vertical layout; 0 before one.
    int columnCount() const { return columnCount_; }
    BaseListItem* anchorItem() const;
    // Dropped cells not deleted yet.
    std::size_t cellsAwaitingDeletion() const;
    ScrollArea* scrollArea() const { return scrollArea_; }
    QWidget* content() const { return content_; }
    QWidget* emptyPanel() const { return emptyPanel_; }
    QLabel* emptyLabel() const { return emptyLabel_; }

signals:
    void itemClicked(int index);
    void itemDoubleClicked(int index);

public slots:
    // Selects as a click does (single, or by the held Ctrl and Shift), runs onItemClicked and
    // emits itemClicked for a cell of the view; afterClick runs last in every case.
    void handleItemClicked(lumivant::BaseListItem* item);
    // onItemDoubleClicked for a cell of the view; the first press already selected it.
    void handleItemDoubleClicked(lumivant::BaseListItem* item);
    void handle_setViewEnabled(bool enable);

protected:
    // Hooks of the concrete lists; the base does nothing.
    virtual void onItemClicked(int index);
    virtual void onItemDoubleClicked(int index);
    virtual void afterClick();

    // Runs the call on a later turn of the GUI thread's event loop, unless the view is gone by then:
    // how observers of subjects published elsewhere hand their work to the list.
    template <class Call>
    void post(Call call) {
        postTo(this, std::move(call));
    }

    // Set by the concrete list before it adds cells.
    void setItemSize(const QSize& size) { itemSize_ = size; }
    void setSpacing(const QSize& spacing) { spacing_ = spacing; }
    void setMultiSelection(bool on) { multiSelection_ = on; }

    // A press on the background (between cells, or on the empty panel) clears the browser's
    // selection, whatever the list.
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // The concrete list's subscriptions, ended before the cells are destroyed.
    rx::CompositeDisposable subscriptions;

private:
    Layout computeLayout(const std::vector<BaseListItem*>& cells);
    void dropCells(const std::unordered_set<const QObject*>& dropped);
    // The cells from `screensBefore` screens before the shown one to two after it: [first, end) of items_.
    std::pair<std::size_t, std::size_t> cellsNearScreen(int screensBefore = 1) const;
    void showCellsNearScreen();
    void applyClickSelection(BaseListItem* item);
    void updateEmptyState();
    void ensureVisible(BaseListItem* item);
    int indexOf(const BaseListItem* item) const;

    QVBoxLayout* layout_ = nullptr;
    ScrollArea* scrollArea_ = nullptr;
    const ScrollDirection direction_;
    RetiredCells* retired_;
    QPointer<BaseListItem> anchorItem_;
    QWidget* content_ = nullptr;
    QWidget* emptyPanel_ = nullptr;
    QVBoxLayout* emptyLayout_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
    std::vector<BaseListItem*> items_;
    QSize itemSize_{-1, -1};
    QSize spacing_{-1, -1};
    bool multiSelection_ = false;
    int columnCount_ = 0;
    std::size_t shownFirst_ = 0; // the cells shown near the screen: [shownFirst_, shownEnd_)
    std::size_t shownEnd_ = 0;
};

} // namespace lumivant
