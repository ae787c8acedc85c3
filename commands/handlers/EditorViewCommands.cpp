// The editor's panel and view switches. Each changes the working UIState and publishes it once.
#include "commands/handlers/EditorCommands.h"

#include "app/UIStateStore.h"
#include "commands/handlers/HandlerState.h"
#include "session/EditorSession.h"

namespace lumivant::commands {

namespace {

// Returns a reference into the store's working state, so a write through it changes that state at
// once, but still needs a publish() from the caller.
UIState::Editor::Panels& panelsState() { return store().uiState().editor.panels; }

// Runs the change to its end before publishing, so a callback that sets several fields is
// published as one step.
template <typename Change> void changeAndPublish(Change change) {
    change(store().uiState());
    store().publish();
}

} // namespace

bool hasSeveralDocuments() {
    const EditorSession& session = EditorSession::instance();
    return session.hasDocument() && session.documentCount() > 1;
}

// The filmstrip flag counts only while several documents are open. With one document and only that
// flag set the result is false, so toggleUtilityPanel takes its showing branch.
bool isUtilityPanelVisible() {
    const UIState::Editor::Panels& p = panelsState();
    return p.histogram || (p.filmstrip && hasSeveralDocuments()) || p.statusBar;
}

// The flags are saved before they are cleared, because showUtilityPanel has nothing else to
// restore from. Neither function publishes; the toggles that call them do it once at the end.
void hideUtilityPanel() {
    UIState::Editor::Panels& p = panelsState();
    p.histogramSaved = p.histogram;
    p.filmstripSaved = p.filmstrip;
    p.statusBarSaved = p.statusBar;
    p.histogram = p.filmstrip = p.statusBar = false;
}

void showUtilityPanel() {
    UIState::Editor::Panels& p = panelsState();
    p.histogram = p.histogramSaved;
    p.filmstrip = p.filmstripSaved;
    p.statusBar = p.statusBarSaved;
    // If the restored flags would leave nothing to see, all three go on, so that showing the group
    // has a visible effect. This also happens when only the filmstrip was saved and a single
    // document is open.
    if (!isUtilityPanelVisible()) p.histogram = p.filmstrip = p.statusBar = true;
    // With several documents the filmstrip comes on even if its saved flag was false.
    if (hasSeveralDocuments()) p.filmstrip = true;
}

// Sends the current edit through the session again with its values unchanged; does nothing when
// the session has no edit.
void reapplyEditWithoutHistory() {
    EditorSession& session = EditorSession::instance();
    std::optional<EditSettings> edit = session.editSettings();
    if (!edit) return;
    // Set on the local copy before it is applied, because switching a display option is not an
    // editing step.
    edit->skip_history = true;
    session.applyEditSettings(*edit, true, true);
}

// Parks the open panel's name in functionSaved and takes it back on the next call: from the
// presets panel, the first call empties function and the second restores presets.
void toggleEditorLeftPanel() {
    changeAndPublish([](UIState& ui) {
        UIState::Editor::Panels& p = ui.editor.panels;
        if (p.function.empty()) {
            p.function = p.functionSaved;
        } else {
            p.functionSaved = p.function;
            p.function.clear();
        }
    });
}

void toggleToolsPanel() {
    changeAndPublish([](UIState& ui) {
        std::string& tools = ui.editor.panels.tools;
        tools = tools.empty() ? std::string(panels::tools) : std::string();
    });
}

// Writes the saved name as well, so a later toggleEditorLeftPanel hides and restores this panel
// and not an earlier one.
void showPresetsPanel() {
    changeAndPublish([](UIState& ui) { ui.editor.panels.function = ui.editor.panels.functionSaved = panels::functionPresets; });
}

void showSnapshotsPanel() {
    changeAndPublish(
        [](UIState& ui) { ui.editor.panels.function = ui.editor.panels.functionSaved = panels::functionSnapshots; });
}

void hideEditorLeftPanel() {
    changeAndPublish([](UIState& ui) { ui.editor.panels.function.clear(); });
}

void toggleMaximizeClient() {
    UIState::Editor::Panels& p = panelsState();
    // Restoring needs the left panel, the tools and the utility group all out of sight. If just
    // the tools panel is open, the call takes the hiding branch.
    if (p.function.empty() && p.tools.empty() && !isUtilityPanelVisible()) {
        p.function = p.functionSaved;
        p.tools = p.toolsSaved;
        showUtilityPanel();
    } else {
        p.functionSaved = p.function;
        p.function.clear();
        p.toolsSaved = p.tools;
        p.tools.clear();
        hideUtilityPanel();
    }
    store().publish();
}

void toggleUtilityPanel() {
    if (isUtilityPanelVisible()) {
        hideUtilityPanel();
    } else {
        showUtilityPanel();
        // The flag is checked after showUtilityPanel, since only then is it known whether the
        // histogram came back. The edit is applied again before the publish below.
        if (panelsState().histogram) reapplyEditWithoutHistory();
    }
    store().publish();
}

void toggleHistogram() {
    bool& histogram = panelsState().histogram;
    histogram = !histogram;
    // Only switching on needs the edit applied again; switching off just publishes.
    if (histogram) reapplyEditWithoutHistory();
    store().publish();
}

// Clears the saved flag too, so restoring the saved flags does not bring the histogram back by
// itself.
void hideHistogram() {
    changeAndPublish([](UIState& ui) { ui.editor.panels.histogram = ui.editor.panels.histogramSaved = false; });
}

void hideFilmstrip() {
    changeAndPublish([](UIState& ui) { ui.editor.panels.filmstrip = ui.editor.panels.filmstripSaved = false; });
}

void showEditorStatusBar() {
    changeAndPublish([](UIState& ui) { ui.editor.panels.statusBar = true; });
}

void hideEditorStatusBar() {
    changeAndPublish([](UIState& ui) { ui.editor.panels.statusBar = false; });
}

void toggleClipping() {
    bool& clipping = store().uiState().settings.clipping;
    clipping = !clipping;
    // Runs in both directions, unlike the histogram's toggle, which does this only when switching
    // on.
    reapplyEditWithoutHistory();
    store().publish();
}

// Every way into and out of crop mode goes through the store, which drops the canvas's pictures
// (for the view to ask for them again) as the crop tool's button and keys do.
void toggleCropMode() { store().setCropEditing(!store().isCropEditing(), true); }

void showOriginal() {
    changeAndPublish([](UIState& ui) { ui.editor.view.previewOriginal = true; });
}

void hideOriginal() {
    changeAndPublish([](UIState& ui) { ui.editor.view.previewOriginal = false; });
}

void toggleLargeThumbnails() {
    changeAndPublish([](UIState& ui) {
        ui.editor.tools.largeThumbnails = !ui.editor.tools.largeThumbnails;
        // Requested in the same publish as the new size flag, so both reach the preset list's
        // readers together.
        ui.editor.presetListResetRequested = true;
    });
}

} // namespace lumivant::commands
