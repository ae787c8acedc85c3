// Changes that replace a whole film state or edit of the current document: presets and snapshots.
#include "session/EditorSession.h"

#include "app/Log.h"
#include "app/UIStateStore.h"
#include "session/Renderer.h"
#include "session/SessionServices.h"
#include "state/presets/PresetEntry.h"

#include <exception>
#include <utility>

namespace lumivant {

namespace {
constexpr const char* kTag = "[Doc Renderer]";
} // namespace

void EditorSession::applyPreset(const PresetEntry& preset) {
    Document* document = currentDocument();
    if (!document) return;
    State state = preset.state;
    State& present = document->editSettings.state;
    // A locked tool keeps the document's section.
    const UIState::Editor::Tools& tools = UIStateStore::instance().state().editor.tools;
    if (tools.sourceLocked) state.input = present.input;
    if (tools.filmDamageLocked) state.film_damage.copyFrom(present.film_damage);
    if (tools.overscanLocked) state.overscan.copyFrom(present.overscan);
    present = std::move(state);
    // Damage that stood still in the preset's picture would repeat the same frame on every image.
    present.film_damage.period_jitter = true;
    present.film_damage.freeze = true;
    // Every tool refreshes; the presets list keeps its selection.
    document->editSettings.preset_applied = true;
    commitStateChange(true, false);
}

void EditorSession::copyEditSettings(const EditSettings& editSettings) {
    copiedEdit_ = editSettings;
    // Commands take their enabled states from each publication; paste reads the clipboard.
    UIStateStore::instance().publish();
}

void EditorSession::storeDocumentEdit(int index, const EditSettings& editSettings) {
    if (index < 0 || index >= documentCount()) return;
    Document& document = documents_[static_cast<std::size_t>(index)];
    document.editSettings = editSettings;
    document.modified = true;
}

void EditorSession::loadSnapshot(const std::string& snapshotId) {
    std::optional<EditSettings> loaded;
    try {
        loaded = SessionServices::loadSnapshotEdit(snapshotId);
    } catch (const std::exception& e) {
        log(levels::error, kTag, "Snapshot edit unreadable:", e.what());
    }
    if (!loaded) {
        log(levels::error, kTag, "Failed to load snapshot", snapshotId);
        return;
    }
    if (!hasDocument()) return;
    // A fresh renderer: the whole edit is loaded again from the source.
    releaseRenderer();
    createRenderer();
    Document& document = documents_[currentIndex_];
    document.editSettings = std::move(*loaded);
    document.editSettings.crop = CropSettings{}; // a snapshot never restores a crop
    document.editSettings.from_snapshot = true;
    document.renderer->setEditSettings(document.editSettings);
    // The loaded record carries no change kind: the renderer gets no second input.
    applyChange(true, true);
}

} // namespace lumivant
