/*
 * Keeps the preset cells in step with the visible presets, and the selected cell in step with the
 * preset id in the UI state. Publications of the UI state, the current document, the edit settings
 * and the presets are posted and handled afterwards by onUiState(), rebuild() and
 * onEditSettings(). A click runs the other way: it stores the id, publishes it and applies the
 * preset to the session.
 */
#include "ui/lists/PresetList.h"

#include "app/UIStateStore.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "session/EditorSession.h"
#include "state/presets/PresetsManager.h"
#include "ui/lists/ListStepping.h"
#include "ui/lists/PresetItem.h"


namespace lumivant {

PresetList::PresetList(QWidget* parent) : BaseListView(Vertical, parent) {
    setObjectName(QStringLiteral("PresetList"));
    EditorSession& session = EditorSession::instance();
    subscriptions += UIStateStore::instance().uiStateSubject().subscribe([this](const UIState& state) {
        // The state is captured by value, since the handler runs after the publication has
        // returned.
        post([this, state] { onUiState(state); });
    });
    subscriptions += session.currentIndexSubject().subscribe([this](int) {
        post([this] { rebuild(true); });
    });
    subscriptions += session.editSettingsSubject().subscribe([this](const EditSettings& edit) {
        post([this, applied = edit.preset_applied] { onEditSettings(applied); });
    });
    subscriptions += PresetsManager::instance().visiblePresetsSubject().subscribe([this](const PresetsState&) {
        // Without a document the cells stay as they are; the document check in onUiState() does
        // the same.
        if (EditorSession::instance().hasDocument()) {
            post([this] { rebuild(false); });
        }
    });
    CommandManager& commands = CommandManager::instance();
    commands.addControl(ck::editor::tools::ArrowUp, nullptr, this, SLOT(key_Up()));
    commands.addControl(ck::editor::tools::ArrowDown, nullptr, this, SLOT(key_Down()));
}

void PresetList::onUiState(const UIState& state) {
    if (state.editor.presetRenderRequested) {
        refreshThumbnails();
    }
    // Clearing comes before the rebuild below: with no cells left to compare or reuse, all are
    // made anew in the current thumbnail size.
    if (state.editor.presetListResetRequested) {
        clear();
    }
    if (!EditorSession::instance().hasDocument()) {
        return;
    }
    rebuild(false);
    const std::string& applied = state.editor.selection.presetId;
    if (applied.empty()) {
        return;
    }
    if (BaseListItem* cell = findItem(applied)) {
        selectSingle(cell);
    } else {
        // The applied preset has no cell, for instance because it is not among the visible ones,
        // so no other cell may look applied.
        for (BaseListItem* other : items()) {
            other->setSelected(false);
        }
    }
}

void PresetList::onEditSettings(bool presetApplied) {
    if (presetApplied) {
        return;
    }
    // An edit that did not come from a preset no longer matches the stored one. The id is cleared
    // without publishing, so the selection is removed here directly.
    UIStateStore::instance().uiState().editor.selection.presetId.clear();
    deselectAll();
}

bool PresetList::showsPresets(const std::vector<std::string>& ids) const {
    if (items().size() != ids.size()) {
        return false;
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (items()[i]->identifier() != ids[i]) {
            return false;
        }
    }
    return true;
}

void PresetList::rebuild(bool force) {
    // A local copy, so that ids[i] and presets[i] keep meaning the same preset throughout the
    // method.
    const PresetsState presets = PresetsManager::instance().visiblePresets();
    std::vector<std::string> ids;
    ids.reserve(presets.size());
    for (const PresetEntryPtr& preset : presets.entries()) {
        ids.push_back(preset->path);
    }
    // Same ids in the same order: the cells stay, and with them their thumbnails. A change of
    // document passes force to get past this check.
    if (!force && showsPresets(ids)) {
        return;
    }
    const bool large = UIStateStore::instance().uiState().editor.tools.largeThumbnails;
    setSpacing(QSize(kGap, kGap));
    setItemSize(large ? kLargeCell : kSmallCell);
    std::vector<BaseListItem*> cells;
    cells.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        BaseListItem* cell = findItem(ids[i]);
        // New cells wrap their caption when thumbnails are small; a reused cell keeps the caption
        // layout it was made with.
        cells.push_back(cell != nullptr ? cell
                                        : new PresetItem(ids[i], presets[i].caption, itemSize(), !large, nullptr));
    }
    setItems(cells);
}

void PresetList::refreshThumbnails() {
    for (BaseListItem* cell : items()) {
        if (auto* preset = qobject_cast<PresetItem*>(cell)) {
            preset->refresh();
            preset->updateCaption();
        }
    }
}

void PresetList::key_Up() { stepSelection(*this, -1); }

void PresetList::key_Down() { stepSelection(*this, +1); }

void PresetList::onItemClicked(int index) {
    // Copied, because the cell it comes from may be gone after the publication.
    const std::string id = items().at(static_cast<std::size_t>(index))->identifier();
    UIStateStore& store = UIStateStore::instance();
    std::string& applied = store.uiState().editor.selection.presetId;
    // A click on the preset already applied does not apply it again.
    if (id == applied) {
        return;
    }
    // Stored before publishing, so that onUiState() finds this id and selects its cell.
    applied = id;
    store.publish();
    // The list may have changed under the publication's observers; the id stays valid.
    if (const PresetEntry* preset = PresetsManager::instance().findPreset(id)) {
        EditorSession::instance().applyPreset(*preset);
    }
}

} // namespace lumivant
