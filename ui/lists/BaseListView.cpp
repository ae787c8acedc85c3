/*
 * Lays out cells of one size as a grid that scrolls vertically or a row that scrolls horizontally,
 * and keeps their selection. setItems retires the cells that left the list, places the others and
 * shows only a band near the screen; scrolling moves that band through showCellsNearScreen, and a
 * resize runs setItems again. shownFirst_ and shownEnd_ are indices into items_, so they have to
 * be reset whenever the list is replaced. A click goes from the cell's signal to
 * handleItemClicked, which changes the selection before it tells anyone.
 */
#include "ui/lists/BaseListView.h"

#include "catalog/BrowserModel.h"
#include "commands/CommandManager.h"
#include "ui/lists/BaseListItem.h"
#include "ui/lists/RetiredCells.h"
#include "ui/widgets/ScrollArea.h"

#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

namespace lumivant {

namespace {
constexpr int kVisibleMargin = 50;
}

BaseListView::BaseListView(ScrollDirection direction, QWidget* parent)
    : QWidget(parent), direction_(direction), retired_(new RetiredCells(this)) {
    setEnabled(true);
    setAttribute(Qt::WA_StyledBackground);
    setContentsMargins(0, 0, 0, 0);

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);

    scrollArea_ = new ScrollArea(this);
    scrollArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setContentsMargins(0, 0, 0, 0);
    scrollArea_->setFrameStyle(0);
    // The layout pass sizes the content; the area only shows it.
    scrollArea_->setWidgetResizable(false);
    content_ = new QWidget;
    content_->setAttribute(Qt::WA_TranslucentBackground);
    content_->setFixedSize(0, 0);
    scrollArea_->setWidget(content_);
    layout_->addWidget(scrollArea_);
    // The policy hides both bars, but they still hold the scroll position, so their valueChanged
    // is what moves the band of shown cells.
    connect(scrollArea_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { showCellsNearScreen(); });
    connect(scrollArea_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { showCellsNearScreen(); });

    emptyPanel_ = new QWidget(this);
    emptyLayout_ = new QVBoxLayout(emptyPanel_);
    emptyLayout_->setAlignment(Qt::AlignCenter);
    emptyLabel_ = new QLabel(emptyPanel_);
    emptyLabel_->setText(QStringLiteral("No items to display"));
    emptyLabel_->adjustSize();
    emptyLayout_->addWidget(emptyLabel_);
    layout_->addWidget(emptyPanel_);
    // Once more after the style sheet has reached the label.
    QTimer::singleShot(10, this, [this] { emptyLabel_->adjustSize(); });

    updateEmptyState();
}

BaseListView::~BaseListView() { subscriptions.dispose(); }

// Besides returning the positions it stores columnCount_, which cellsNearScreen reads, so it has
// to run first after a change of width or list.
BaseListView::Layout BaseListView::computeLayout(const std::vector<BaseListItem*>& cells) {
    Layout layout;
    const int n = static_cast<int>(cells.size());
    if (n == 0) {
        layout.contentSize = QSize(0, 0);
        return layout;
    }
    const int w = itemSize_.width(), h = itemSize_.height();
    const int gx = spacing_.width(), gy = spacing_.height();
    layout.positions.reserve(cells.size());
    if (direction_ == Vertical) {
        const int viewWidth = width();
        const int step = w + gx;
        // The last column needs no gap after it, hence the added gx. With a width of 320, cells of
        // 100 and a gap of 10, (320 + 10) / 110 gives 3 columns, which fill the width exactly; 320
        // / 110 would give 2.
        columnCount_ = step > 0 ? (viewWidth + gx) / step : 0;
        // A view narrower than one cell gives 0 columns, and the divisions below need at least
        // one.
        if (columnCount_ <= 0) {
            columnCount_ = 1;
        }
        for (int i = 0; i < n; ++i) {
            // With 3 columns, cell 4 goes to column 1 of row 1; for cells of 100 x 80 and gaps of
            // 10 that is (110, 90).
            layout.positions.emplace_back((i % columnCount_) * (w + gx), (i / columnCount_) * (h + gy));
        }
        // Rounds up so that a part-filled row counts: 7 cells in 3 columns make (7 + 2) / 3 = 3
        // rows.
        const int rows = (n + columnCount_ - 1) / columnCount_;
        layout.contentSize = QSize(viewWidth, rows * (h + gy));
    } else {
        for (int i = 0; i < n; ++i) {
            layout.positions.emplace_back(i * (w + gx), 0);
        }
        layout.contentSize = QSize(n * (w + gx), h);
    }
    return layout;
}

void BaseListView::setItems(const std::vector<BaseListItem*>& newItems) {
    // A copy: the caller may pass items_ itself.
    const std::vector<BaseListItem*> cells = newItems;
    const std::unordered_set<const QObject*> listed(cells.begin(), cells.end());
    std::unordered_set<const QObject*> dropped;
    for (BaseListItem* old : items_) {
        if (!listed.contains(old)) {
            dropped.insert(old);
        }
    }
    dropCells(dropped);
    // Before the content is resized: a scroll position that moves with it shows the new cells.
    items_ = cells;
    // The old band indexes the old list. Emptied, it keeps a scroll set off by the resize below
    // from hiding new cells by stale indices.
    shownFirst_ = shownEnd_ = 0;
    const Layout layout = computeLayout(cells);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        BaseListItem* cell = cells[i];
        // The parent tells a new cell from a known one. Only a new cell is connected, since a
        // second connection would report each click twice.
        if (cell->parentWidget() != content_) {
            cell->setParent(content_);
            connect(cell, &BaseListItem::itemClicked, this, &BaseListView::handleItemClicked);
            connect(cell, &BaseListItem::itemDoubleClicked, this, &BaseListView::handleItemDoubleClicked);
        } else {
            retired_->rescue(cell); // dropped before and listed again: still connected
        }
        cell->move(layout.positions[i]);
    }
    content_->setFixedSize(layout.contentSize);
    const auto [first, end] = cellsNearScreen();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // A cell just given a parent is hidden until it is shown, so those outside the band need
        // no call. isHidden looks at the cell's own state, so this also works while the view
        // itself is not on screen.
        if (i >= first && i < end) {
            items_[i]->show();
        } else if (!items_[i]->isHidden()) {
            items_[i]->hide();
        }
    }
    shownFirst_ = first;
    shownEnd_ = end;
    updateEmptyState();
}

void BaseListView::dropCells(const std::unordered_set<const QObject*>& dropped) {
    if (dropped.empty()) {
        return;
    }
    // Each cell stays a child of the content until it is deleted: taking a widget out of its
    // window walks the window's whole focus chain, so unparenting cells one by one grows with
    // the square of their number. Retired in the content's child order, each is deleted from the
    // front of the child list.
    for (QObject* child : content_->children()) {
        if (dropped.contains(child)) {
            // The cast holds because setItems fills the set from items_ alone.
            retired_->retire(static_cast<BaseListItem*>(child));
        }
    }
}

void BaseListView::clear() {
    anchorItem_ = nullptr;
    setItems({});
}

// Returns a half-open range of indices made of whole lines. With a step of 90, a screen of 300, a
// scroll position of 900, 3 columns and one screen before, the lines run from 600 / 90 = 6 to 1500
// / 90 = 16, which is cells 18 up to but not including 51, cut to the size of the list.
std::pair<std::size_t, std::size_t> BaseListView::cellsNearScreen(int screensBefore) const {
    const bool vertical = direction_ == Vertical;
    const int step = vertical ? itemSize_.height() + spacing_.height() : itemSize_.width() + spacing_.width();
    // Without a positive step no line can be worked out, so every cell counts as near.
    if (items_.empty() || step <= 0) {
        return {0, items_.size()};
    }
    const QScrollBar* bar = vertical ? scrollArea_->verticalScrollBar() : scrollArea_->horizontalScrollBar();
    const QWidget* viewport = scrollArea_->viewport();
    // The viewport may not have its final size before the layout has run; taking the larger of the
    // two shows too many cells rather than too few.
    const int screen = vertical ? std::max(height(), viewport->height()) : std::max(width(), viewport->width());
    const int top = bar->value();
    // A screen before and two after the one shown: a scroll of a screen finds its cells ready.
    const std::size_t firstLine = static_cast<std::size_t>(std::max(top - screensBefore * screen, 0) / step);
    const std::size_t lastLine = static_cast<std::size_t>(std::max(top + 2 * screen, 0) / step);
    const std::size_t perLine = vertical ? static_cast<std::size_t>(std::max(columnCount_, 1)) : 1;
    return {std::min(items_.size(), firstLine * perLine), std::min(items_.size(), (lastLine + 1) * perLine)};
}

void BaseListView::showCellsNearScreen() {
    const auto [first, end] = cellsNearScreen();
    // Only the cells that leave or enter the band change.
    for (std::size_t i = shownFirst_; i < std::min(shownEnd_, items_.size()); ++i) {
        if ((i < first || i >= end) && !items_[i]->isHidden()) {
            items_[i]->hide();
        }
    }
    shownFirst_ = first;
    shownEnd_ = end;
    // The screen's own cells first: a cell shown asks for its picture, and the loads run in the
    // order asked.
    const std::size_t screenFirst = std::clamp(cellsNearScreen(0).first, first, end);
    for (std::size_t i = screenFirst; i < end; ++i) {
        items_[i]->show();
    }
    for (std::size_t i = first; i < screenFirst; ++i) {
        items_[i]->show();
    }
}

void BaseListView::updateEmptyState() {
    const bool empty = items_.empty();
    emptyPanel_->setVisible(empty);
    scrollArea_->setVisible(!empty);
    update();
}

int BaseListView::indexOf(const BaseListItem* item) const {
    if (item == nullptr) {
        return -1;
    }
    const auto found = std::find(items_.begin(), items_.end(), item);
    return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

// A linear search that asks each cell in turn; the first match wins, and null means none.
BaseListItem* BaseListView::findItem(const std::string& identifier) const {
    for (BaseListItem* cell : items_) {
        if (cell->identifier() == identifier) {
            return cell;
        }
    }
    return nullptr;
}

BaseListItem* BaseListView::firstSelectedItem() const {
    const int index = firstSelectedIndex();
    return index < 0 ? nullptr : items_[static_cast<std::size_t>(index)];
}

int BaseListView::firstSelectedIndex() const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->isSelected()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::vector<BaseListItem*> BaseListView::selectedItems() const {
    std::vector<BaseListItem*> selected;
    for (BaseListItem* cell : items_) {
        if (cell->isSelected()) {
            selected.push_back(cell);
        }
    }
    return selected;
}

BaseListItem* BaseListView::anchorItem() const { return anchorItem_.data(); }

std::size_t BaseListView::cellsAwaitingDeletion() const { return retired_->count(); }

void BaseListView::ensureVisible(BaseListItem* item) {
    if (item != nullptr) {
        scrollArea_->ensureWidgetVisible(item, kVisibleMargin, kVisibleMargin);
    }
}

// Emits nothing. A null item clears the selection and leaves the scroll position alone.
void BaseListView::selectSingle(BaseListItem* item) {
    for (BaseListItem* cell : items_) {
        cell->setSelected(cell == item);
    }
    ensureVisible(item);
}

// Calls no hook and emits no signal. An index outside the list clears the selection, whereas
// selectIndex ignores it.
void BaseListView::selectIndexQuietly(int index) {
    const bool inside = index >= 0 && index < static_cast<int>(items_.size());
    BaseListItem* chosen = inside ? items_[static_cast<std::size_t>(index)] : nullptr;
    for (BaseListItem* cell : items_) {
        cell->setSelected(cell == chosen);
    }
    ensureVisible(chosen);
}

void BaseListView::selectIndex(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) {
        return;
    }
    selectIndexQuietly(index);
    // Takes the same path as a mouse click, so the hooks, the signal and the modifier keys held at
    // that moment all apply.
    handleItemClicked(items_[static_cast<std::size_t>(index)]);
}

// Runs afterClick although nothing was clicked, but does not emit itemClicked; the anchor stays as
// it was.
void BaseListView::deselectAll() {
    for (BaseListItem* cell : items_) {
        cell->setSelected(false);
    }
    afterClick();
}

void BaseListView::applyClickSelection(BaseListItem* item) {
    if (!multiSelection_) {
        selectSingle(item);
        return;
    }
    // The cell's signal carries no mouse event, and selectIndex has none, so the keys come from
    // the command manager.
    const HotkeyModifiers& held = CommandManager::instance().heldModifiers();
    const bool ctrl = held.contains(HotkeyModifier::Ctrl);
    const bool shift = held.contains(HotkeyModifier::Shift);
    // Ctrl alone toggles this one cell and makes it the anchor, even when the toggle turns it off.
    if (ctrl && !shift) {
        anchorItem_ = item;
        item->setSelected(!item->isSelected());
        return;
    }
    // Shift alone selects exactly the cells between the anchor and the click and deselects the
    // others. The anchor stays: with it at 5, a click on 2 selects 2 to 5, and a following click
    // on 8 selects 5 to 8. Without a listed anchor the selection is left as it is.
    if (shift && !ctrl) {
        const int anchor = indexOf(anchorItem_.data());
        const int clicked = indexOf(item);
        if (anchor < 0 || clicked < 0) {
            return;
        }
        const int first = std::min(anchor, clicked), last = std::max(anchor, clicked);
        for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
            items_[static_cast<std::size_t>(i)]->setSelected(i >= first && i <= last);
        }
        return;
    }
    // Reached with neither key held, or with both.
    anchorItem_ = item;
    for (BaseListItem* cell : items_) {
        cell->setSelected(cell == item);
    }
}

void BaseListView::handleItemClicked(BaseListItem* item) {
    const int index = indexOf(item);
    // A retired cell stays connected until it is deleted; its index is -1, so its click changes no
    // selection. For a listed cell the selection comes first, so the hook and the signal's
    // receivers already see the new one.
    if (index >= 0) {
        applyClickSelection(item);
        onItemClicked(index);
        emit itemClicked(index);
    }
    afterClick();
}

// Leaves the selection alone, because Qt delivers the first press of a double click as an ordinary
// press, which has already gone through handleItemClicked.
void BaseListView::handleItemDoubleClicked(BaseListItem* item) {
    const int index = indexOf(item);
    if (index >= 0) {
        onItemDoubleClicked(index);
    }
}

void BaseListView::handle_setViewEnabled(bool enable) {
    if (isEnabled() != enable) {
        setEnabled(enable);
    }
}

void BaseListView::onItemClicked(int) {}
void BaseListView::onItemDoubleClicked(int) {}
void BaseListView::afterClick() {}

// Cells keep their own presses, so one that arrives here fell beside them. It clears the browser
// model's selection and does not touch the cells directly.
void BaseListView::mousePressEvent(QMouseEvent*) { BrowserModel::instance().clearSelection(); }

void BaseListView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Once focus is lost, a Shift click has no range to extend until a plain or Ctrl click sets a
    // new anchor.
    anchorItem_ = nullptr;
}

void BaseListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can change the number of columns and a new height the band. The list is the
    // same, so no cell is dropped or connected again.
    setItems(items_);
}

void BaseListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Brings the selection into view if it was changed while the view was hidden; with nothing
    // selected the scroll position stays.
    ensureVisible(firstSelectedItem());
    update();
}

} // namespace lumivant
