// Changes that replace a whole film state or edit of the current document: presets, snapshots,
// the stored edit and the edit clipboard, all on one road (applyWholeEdit).
#include "session/EditorSession.h"

#include "app/Log.h"
#include "app/UIStateStore.h"
#include "session/EditSections.h"
#include "session/SessionServices.h"
#include "state/presets/PresetEntry.h"

#include <exception>
#include <utility>

namespace lumivant {

namespace {
constexpr const char* kEditorSessionWholeEditsTag = "[Doc Renderer]";
} // namespace

void EditorSession::applyWholeEdit(const EditSettings& edit) {
    if (!hasDocument() || !openFailure().empty()) return;
    UIStateStore::instance().setCropEditing(false, true);
    Document* document = currentDocument(); // again: an observer of the publication may have acted
    if (!document) return;
    // Every section that differs restarts the document's own renderer where it begins, so that the
    // pictures that follow keep their order with the ones the view holds.
    const std::uint32_t differing = edit_sections::differingInputs(document->editSettings, edit);
    document->editSettings = edit;
    document->editSettings.suppress_refresh = false; // not a tool's own change: every tool shows it
    document->editSettings.change_kind = edit_sections::earliestInput(differing);
    applyChange(true, true, ChangeOptions{.record = true, .inputs = differing});
}

void EditorSession::applyPreset(const PresetEntry& preset) {
    const Document* document = currentDocument();
    if (!document) return;
    EditSettings edit = document->editSettings;
    State state = preset.state;
    const State& present = edit.state;
    // A locked tool keeps the document's section.
    const UIState::Editor::Tools& tools = UIStateStore::instance().state().editor.tools;
    if (tools.sourceLocked) state.input = present.input;
    if (tools.filmDamageLocked) state.film_damage.copyFrom(present.film_damage);
    if (tools.overscanLocked) state.overscan.copyFrom(present.overscan);
    // Damage that stood still in the preset's picture would repeat the same frame on every image.
    state.film_damage.period_jitter = true;
    state.film_damage.freeze = true;
    edit.state = std::move(state);
    edit.preset_applied = true; // the presets list keeps its selection
    applyWholeEdit(edit);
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
        log(levels::error, kEditorSessionWholeEditsTag, "Snapshot edit unreadable:", e.what());
    }
    if (!loaded) {
        log(levels::error, kEditorSessionWholeEditsTag, "Failed to load snapshot", snapshotId);
        return;
    }
    loaded->clearRequestFlags();
    loaded->crop = CropSettings{}; // a snapshot never restores a crop
    loaded->from_snapshot = true;
    applyWholeEdit(*loaded);
}

} // namespace lumivant
