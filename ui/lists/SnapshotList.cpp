/*
 * Keeps a grid of snapshot cells matched to the current document's catalog entry. UI state and
 * document changes both lead to updateItems, which leaves early when nothing differs and otherwise
 * reuses cells by id and restores the selection from the stored id. A click stores that id and
 * runs the apply command; an edit that did not come from a snapshot clears it again.
 */
#include "ui/lists/SnapshotList.h"

#include "app/UIStateStore.h"
#include "catalog/CatalogRepository.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "session/EditorSession.h"
#include "ui/lists/SnapshotItem.h"


namespace lumivant {

namespace {

UIState& liveUiState() { return UIStateStore::instance().uiState(); }

// Order counts as well as content: the same ids in another order are a difference and lead to a
// rebuild.
bool sameIds(const std::vector<BaseListItem*>& cells, const std::vector<SnapshotInfo>& snapshots) {
    if (cells.size() != snapshots.size()) {
        return false;
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i]->identifier() != snapshots[i].id) {
            return false;
        }
    }
    return true;
}

} // namespace

SnapshotList::SnapshotList(ScrollDirection direction, QWidget* parent) : BaseListView(direction, parent) {
    setObjectName(QStringLiteral("SnapshotList"));
    EditorSession& session = EditorSession::instance();
    // The one-shot reset is read from the copy: the store clears it before the posted call runs.
    subscriptions += UIStateStore::instance().uiStateSubject().subscribe([this](const UIState& state) {
        post([this, state] { onUiState(state); });
    });
    subscriptions += session.currentIndexSubject().subscribe([this](int) {
        post([this] { updateItems(); });
    });
    subscriptions += session.editSettingsSubject().subscribe([this](const EditSettings& edit) { onEditSettings(edit); });
}

// Clearing first leaves findItem nothing to reuse, so updateItems builds each cell anew and reads
// its edit again. If the list is hidden, updateItems returns at once and the grid stays empty
// until a later call finds it visible.
void SnapshotList::onUiState(const UIState& state) {
    if (state.editor.resetSnapshotList) {
        clear();
    }
    updateItems();
}

// Applying a snapshot publishes an edit too; the from_snapshot flag keeps that edit from undoing
// the selection the click has just made.
void SnapshotList::onEditSettings(const EditSettings& edit) {
    if (edit.from_snapshot) {
        return;
    }
    liveUiState().editor.selection.snapshotId.clear();
    deselectAll();
}

void SnapshotList::updateItems() {
    EditorSession& session = EditorSession::instance();
    if (!isVisible() || !session.hasDocument()) {
        return;
    }
    UIState& ui = liveUiState();
    const CatalogRepository& catalog = CatalogRepository::instance();
    const std::optional<CatalogEntry> entry = catalog.findEntryByPath(session.currentDocument()->path);
    if (!entry) {
        // Cells of the image shown before would apply that image's snapshots here.
        clear();
        ui.editor.selection.snapshotId.clear();
        return;
    }
    // The thumbnail-size switch may come without a reset request: cells keep the size they were
    // built with, so a new size builds them all again.
    const QSize cellSize = ui.editor.tools.largeThumbnails ? kLargeCell : kSmallCell;
    // An empty list is exempt because its item size may be out of date: with no cells and no
    // snapshots, the comparison of ids below returns before setItemSize runs.
    if (!items().empty() && itemSize() != cellSize) {
        clear();
    }
    const std::vector<SnapshotInfo> snapshots = catalog.listSnapshots(entry->entryId);
    if (sameIds(items(), snapshots)) {
        return;
    }
    setItemSize(cellSize);
    setSpacing(QSize(kGap, kGap));
    std::vector<BaseListItem*> cells;
    cells.reserve(snapshots.size());
    for (const SnapshotInfo& snapshot : snapshots) {
        BaseListItem* cell = findItem(snapshot.id);
        cells.push_back(cell != nullptr ? cell : new SnapshotItem(snapshot.id, cellSize, nullptr));
    }
    setItems(cells);
    // The selection is restored from the stored id rather than from the old cells, so it also
    // survives a rebuild that replaced them all.
    const std::string& selected = ui.editor.selection.snapshotId;
    if (!items().empty() && !selected.empty()) {
        if (BaseListItem* cell = findItem(selected)) {
            selectSingle(cell);
        }
    }
}

// The id is stored before the command runs, so it is already in place when the edit is published,
// and an edit without from_snapshot can still clear it.
void SnapshotList::onItemClicked(int index) {
    const std::string id = items().at(static_cast<std::size_t>(index))->identifier();
    liveUiState().editor.selection.snapshotId = id;
    CommandManager::instance().execute(ck::editor::tools::ApplySnapshot, CommandArgs{.item = id});
}

} // namespace lumivant
