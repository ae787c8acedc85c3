/*
 * Keeps a grid of cells in step with the browser model and hands the user's selection back to it.
 * A publication of UIState leads to rebuild, which reloads the model, reuses or makes cells, and
 * copies the model's selection onto them. A click or an arrow key goes the other way: afterClick
 * stores the cells' selection in the model and publishes, which comes round to rebuild again.
 * Narrower signals refresh single cells without a rebuild. As cells fill themselves when shown,
 * scrolling and changed lists are followed by dropFarContents, which bounds how many stay filled.
 */
#include "ui/lists/BrowserImageList.h"

#include "app/UIStateNames.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "commands/CommandRunQueue.h"
#include "session/EditorSession.h"
#include "ui/BrowserImagePreview.h"
#include "ui/lists/BrowserItem.h"
#include "ui/widgets/ScrollArea.h"

#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace lumivant {

namespace {
// Cells are 200 wide and their picture area is a square of that width, so the first size leaves
// 262 - 200 = 62 pixels for the info and the second leaves none.
constexpr QSize kCellWithInfo{200, 262};
constexpr QSize kCellWithoutInfo{200, 200};
// About ten screens of cells; deleting a full cell costs some hundred times a bare one.
constexpr std::size_t kMaxCellsWithContents = 300;
} // namespace

BrowserImageList::BrowserImageList(QWidget* parent) : BaseListView(Vertical, parent) {
    setObjectName(QStringLiteral("BrowserImageList"));
    setSpacing(QSize(4, 4));
    setItemSize(kCellWithInfo);
    setMultiSelection(true);

    // The callbacks hold a bare this, so each subscription has to go into subscriptions, which
    // ends with the view.
    BrowserModel& model = BrowserModel::instance();
    subscriptions += model.itemChanged().subscribe([this](const std::string& item) {
        // An empty identifier stands for the selected cells; any other names the cells to refresh.
        if (item.empty()) {
            refreshSelectedItems();
        } else {
            refreshItemsWithId(item);
        }
    });
    subscriptions += model.foldersChanged().subscribe([this](int flag) {
        // With a nonzero flag nothing is reused: the cells go first, so rebuild finds none to
        // match and makes each one anew.
        if (flag != 0) {
            clear();
        }
        rebuild();
        // Cells kept by the rebuild read their stars and edits again: a refresh shows what the
        // catalog holds now.
        for (BaseListItem* cell : items()) {
            // The static_casts to BrowserItem in this class rest on rebuild, which fills the view
            // with cells of that type alone.
            static_cast<BrowserItem*>(cell)->refreshInfo();
        }
    });
    subscriptions += UIStateStore::instance().uiStateSubject().subscribe([this](const UIState&) {
        rebuild();
        for (BaseListItem* cell : items()) {
            if (auto* item = static_cast<BrowserItem*>(cell); item->isBuilt()) {
                item->updateVisibleImage(); // the film preview switch
            }
        }
    });
    // The grid, not each cell, observes the subjects that concern single images: thousands of
    // observers would each be disposed with a pass over thousands.
    subscriptions += model.ratingChanged().subscribe([this](const std::string& path) {
        for (BaseListItem* cell : items()) {
            if (auto* item = static_cast<BrowserItem*>(cell); item->path() == path) {
                item->refreshInfo();
            }
        }
    });
    // Queued: the editor has stored the image; a cell deleted meanwhile hears nothing.
    subscriptions += EditorSession::instance().documentPathSubject().subscribe([this](const std::string& path) {
        // The path is captured by value because the reference may be gone when the call runs. The
        // loop reads items() at that time, so it walks the cells of then, not those of the
        // publication.
        post([this, path] {
            for (BaseListItem* cell : items()) {
                if (auto* item = static_cast<BrowserItem*>(cell); item->path() == path) {
                    item->reloadAfterSession();
                }
            }
        });
    });
    // After the list has shown the cells near the new position.
    connect(scrollArea()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { dropFarContents(); });

    CommandManager& commands = CommandManager::instance();
    // SLOT turns the name into text, so a slot renamed without its line here still compiles but is
    // no longer found at run time.
    commands.addControl(ck::browser::grid::PreviewImage, nullptr, this, SLOT(fullscreenPreview()));
    commands.addControl(ck::browser::grid::ArrowUp, nullptr, this, SLOT(key_Up()));
    commands.addControl(ck::browser::grid::ArrowDown, nullptr, this, SLOT(key_Down()));
    commands.addControl(ck::browser::grid::ArrowLeft, nullptr, this, SLOT(key_Left()));
    commands.addControl(ck::browser::grid::ArrowRight, nullptr, this, SLOT(key_Right()));
    commands.addControl(ck::browser::grid::Key_Return, nullptr, this, SLOT(key_Return()));
}

void BrowserImageList::rebuild() {
    const UIState& ui = UIStateStore::instance().uiState();
    setItemSize(ui.browser.grid.showInfo ? kCellWithInfo : kCellWithoutInfo);
    const bool projectMode = ui.browser.panels.function == panels::functionProjects;
    const std::string projectId = projectMode ? ui.browser.projects.selectedId : std::string();

    BrowserModel& model = BrowserModel::instance();
    // The reload comes before visibleItems is read, so the comparison below works on the fresh
    // list.
    model.reload();
    const std::vector<std::string>& visible = model.visibleItems();
    if (visible.empty()) {
        clear();
        return;
    }

    const std::vector<BaseListItem*>& cells = items();
    const auto sameCell = [&](std::size_t i) {
        const auto* cell = static_cast<const BrowserItem*>(cells[i]);
        return cell->id() == visible[i] && cell->projectId() == projectId;
    };
    // Equal sizes are checked first, and the loop stops at the first difference, so sameCell never
    // reads past the end of either list.
    bool unchanged = cells.size() == visible.size();
    for (std::size_t i = 0; unchanged && i < cells.size(); ++i) {
        unchanged = sameCell(i);
    }
    if (unchanged) {
        // This short way matters because every click ends in a publication and so comes here: no
        // cell is made or placed again just for a changed selection.
        refreshSelection();
        return;
    }

    // The first cell of each identifier, as findItem would find it, in one pass.
    std::unordered_map<std::string, BrowserItem*> existing;
    existing.reserve(cells.size());
    for (BaseListItem* cell : cells) {
        auto* item = static_cast<BrowserItem*>(cell);
        // emplace leaves an entry that is already there alone, so the first of several cells with
        // one identifier wins.
        existing.emplace(item->id(), item);
    }
    std::vector<BaseListItem*> next;
    next.reserve(visible.size());
    for (const std::string& item : visible) {
        const auto found = existing.find(item);
        // The same identifier under another project gets a new cell; the old one is missing from
        // next, so setItems drops it.
        if (found != existing.end() && found->second->projectId() == projectId) {
            next.push_back(found->second);
            continue;
        }
        // In project mode the visible items are entry identifiers and the path has to be looked
        // up; otherwise the item is the path itself and the entry identifier stays empty.
        const std::string path = projectMode ? model.projectEntryPath(item) : item;
        const std::string entryId = projectMode ? item : std::string();
        next.push_back(new BrowserItem(path, projectId, entryId, itemSize(), nullptr));
    }
    setItems(next);
    // Only after setItems is it settled which cells are shown and filled and which are hidden and
    // may be emptied.
    dropFarContents();
    // Comes last so that the cells just made take the model's selection too.
    refreshSelection();
}

void BrowserImageList::dropFarContents() {
    const std::vector<BaseListItem*>& cells = items();
    std::size_t built = 0;
    std::vector<std::size_t> hidden; // built and hidden
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (static_cast<BrowserItem*>(cells[i])->isBuilt()) {
            ++built;
            // Only hidden cells are candidates, so a cell on show keeps its contents even if the
            // bound is then still exceeded.
            if (cells[i]->isHidden()) {
                hidden.push_back(i);
            }
        }
    }
    if (built <= kMaxCellsWithContents) {
        return;
    }
    const int rowHeight = std::max(itemSize().height() + spacing().height(), 1);
    // Index of the first cell in the top visible row. With cells 262 high, spacing 4 and 5
    // columns, a scroll value of 2660 gives 2660 / 266 = 10 rows, so index 50.
    const std::size_t onScreen = static_cast<std::size_t>(scrollArea()->verticalScrollBar()->value() / rowHeight) *
                                 static_cast<std::size_t>(std::max(columnCount(), 1));
    // The indexes are unsigned, so the smaller is taken from the larger; a plain difference would
    // wrap round for cells above the screen.
    const auto distance = [onScreen](std::size_t i) { return i > onScreen ? i - onScreen : onScreen - i; };
    std::sort(hidden.begin(), hidden.end(), [&](std::size_t a, std::size_t b) { return distance(a) > distance(b); });
    // Farthest first, and only down to the bound: with 340 filled cells, of which 100 are hidden,
    // the 40 farthest are emptied.
    for (std::size_t k = 0; k < hidden.size() && built > kMaxCellsWithContents; ++k, --built) {
        static_cast<BrowserItem*>(cells[hidden[k]])->dropContents();
    }
}

void BrowserImageList::refreshSelection() {
    const std::vector<std::string>& selected = BrowserModel::instance().selectedItems();
    // A set makes this one lookup a cell instead of a pass over the selection for each of
    // thousands.
    const std::unordered_set<std::string> chosen(selected.begin(), selected.end());
    for (BaseListItem* cell : items()) {
        cell->setSelected(!chosen.empty() && chosen.contains(static_cast<BrowserItem*>(cell)->id()));
    }
}

void BrowserImageList::refreshSelectedItems() {
    for (BaseListItem* cell : items()) {
        if (auto* item = qobject_cast<BrowserItem*>(cell); item != nullptr && item->isSelected()) {
            item->refreshInfo();
            item->refreshRendered();
        }
    }
}

void BrowserImageList::refreshItemsWithId(const std::string& identifier) {
    for (BaseListItem* cell : items()) {
        if (auto* item = qobject_cast<BrowserItem*>(cell); item != nullptr && item->identifier() == identifier) {
            item->refreshInfo();
            item->refreshRendered();
        }
    }
}

bool BrowserImageList::ensureSelection() {
    if (!isVisible() || items().empty()) {
        return false;
    }
    if (firstSelectedItem() != nullptr) {
        return true;
    }
    // The false makes the caller stop here, so the first key only marks a cell: Right with nothing
    // selected picks cell 0, and the next Right goes to cell 1.
    selectIndexQuietly(0);
    return false;
}

void BrowserImageList::moveSelection(int step) {
    if (!ensureSelection()) {
        return;
    }
    // ensureSelection has ruled out an empty list, so last is at least 0 and the clamp's bounds
    // are in order. With 10 cells in 4 columns, Down from 8 aims at 12 and lands on 9.
    const int last = static_cast<int>(items().size()) - 1;
    selectIndex(std::clamp(firstSelectedIndex() + step, 0, last));
}

// A command run of its own, not a timer nor a plain queued call: it runs before the next key is
// delivered, so the keys typed after Space go to the preview. Its first picture is the cell's until
// its own load has ended.
void BrowserImageList::fullscreenPreview() {
    CommandRunQueue::instance().ask(this, [this] {
        // The preview may ask after the list is gone, hence the QPointer. A missing list or cell
        // gives a null image.
        showFullscreenPreview([list = QPointer<BrowserImageList>(this)](const std::string& entry) {
            const auto* cell = list ? dynamic_cast<const BrowserItem*>(list->findItem(entry)) : nullptr;
            return cell != nullptr ? cell->previewPicture() : QImage();
        });
    });
}

void BrowserImageList::key_Up() { moveSelection(-columnCount()); }
void BrowserImageList::key_Down() { moveSelection(columnCount()); }
void BrowserImageList::key_Left() { moveSelection(-1); }
void BrowserImageList::key_Right() { moveSelection(1); }

void BrowserImageList::key_Return() {
    if (isVisible() && ensureSelection()) {
        CommandManager::instance().execute(ck::browser::grid::Edit, CommandArgs{});
    }
}

// The index is not needed: the first press has already passed through afterClick, so the model
// holds the selection.
void BrowserImageList::onItemDoubleClicked(int) { CommandManager::instance().execute(ck::browser::grid::Edit, CommandArgs{}); }

void BrowserImageList::afterClick() {
    std::vector<std::string> identifiers;
    for (BaseListItem* cell : selectedItems()) {
        identifiers.push_back(cell->identifier());
    }
    // The model must be told before publishing: publishing runs rebuild, which copies the model's
    // selection onto the cells and would otherwise bring back the old one.
    BrowserModel::instance().setSelection(identifiers);
    UIStateStore::instance().publish();
}

} // namespace lumivant
