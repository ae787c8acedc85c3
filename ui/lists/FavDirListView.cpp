/*
 * Keeps the cells and the selection in step with the favourites and current folder held in
 * UIStateStore. Each UIState publication runs rebuild(), which compares the cells with the
 * favourites and replaces the list when they differ. A click writes the folder into the state and
 * publishes it, so the selection is set by the same path as a change made elsewhere.
 */
#include "ui/lists/FavDirListView.h"

#include "app/UIStateStore.h"
#include "ui/lists/FavDirItem.h"

#include <set>

namespace lumivant {

FavDirListView::FavDirListView(QWidget* parent) : BaseListView(Vertical, parent) {
    setObjectName(QStringLiteral("FavDirListView"));
    setSpacing(QSize(0, 2));
    setItemSize(kCell);
    subscriptions += UIStateStore::instance().uiStateSubject().subscribe([this](const UIState&) { rebuild(); });
}

void FavDirListView::rebuild() {
    const std::vector<std::string>& favorites = UIStateStore::instance().uiState().browser.directory.favorites;
    bool unchanged = items().size() == favorites.size();
    // Compared position by position, so a mere reordering also counts as a change.
    for (std::size_t i = 0; unchanged && i < favorites.size(); ++i) {
        unchanged = items()[i]->identifier() == favorites[i];
    }
    if (unchanged) {
        // The current folder may have changed elsewhere (the folder tree).
        selectCurrentFolder();
        return;
    }
    std::vector<BaseListItem*> cells;
    cells.reserve(favorites.size());
    std::set<BaseListItem*> reused; // a folder listed twice (a hand-edited settings file) gets two cells
    for (const std::string& folder : favorites) {
        BaseListItem* cell = findItem(folder);
        // For favourites A, B, A the third lookup finds a cell already taken; the insert fails and
        // a second cell is made.
        if (cell == nullptr || !reused.insert(cell).second) {
            cell = new FavDirItem(itemSize(), folder, nullptr);
        }
        cells.push_back(cell);
    }
    setItems(cells);
    selectCurrentFolder();
}

void FavDirListView::selectCurrentFolder() {
    const std::string& current = UIStateStore::instance().uiState().browser.directory.current;
    for (BaseListItem* cell : items()) {
        cell->setSelected(cell->identifier() == current);
    }
}

void FavDirListView::onItemClicked(int index) {
    UIStateStore& store = UIStateStore::instance();
    store.uiState().browser.directory.current = items().at(static_cast<std::size_t>(index))->identifier();
    store.publish();
}

} // namespace lumivant
