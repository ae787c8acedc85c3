/*
 * Builds the editor's rows and hands them to the command map in one go at the end. A row joins a
 * key, its texts and hotkey to a predicate, sometimes a key gate, and usually an action. The
 * predicates read shared state afresh on each call: the UI state, the editing session, the undo
 * history and the presets manager. The actions wrap plain handler functions and pass on the menu's
 * item or preset where one is needed. Several rows share a hotkey, so their predicates or gates
 * must stay mutually exclusive, or one key press would suit two commands.
 */
#include "commands/handlers/EditorCommandTable.h"

#include "app/UIStateStore.h"
#include "commands/handlers/HandlerState.h"
#include "commands/CommandKeys.h"
#include "commands/handlers/BatchExportCommands.h"
#include "commands/handlers/CommandRows.h"
#include "commands/handlers/EditorCommands.h"
#include "session/EditHistory.h"
#include "session/EditorSession.h"
#include "state/presets/PresetsManager.h"

#include <QtCore/qnamespace.h>

namespace lumivant::commands {

namespace {

using Mod = HotkeyModifier;

// The predicates and key gates of the rows, over the application's state. Each reads, none writes.
bool cropping() { return ui().editor.cropEditing; }
bool notCropping() { return !cropping(); }
// The base condition of nearly all the rows here; a predicate that skips it could enable an editor
// command while another workspace is shown.
bool inEditor() { return ui().workspace == workspaces::editor; }
bool inEditorNotCropping() { return inEditor() && notCropping(); }
// Off while the original or the crop editor is shown, as the toolbar's clipping button.
bool clippingCanSwitch() { return clippingSwitchable(ui()); }
// Needs the history as well as the view: with nothing to undo, or with the crop editor open, the
// command is off even though the editor is shown.
bool canUndoInEditor() { return inEditorNotCropping() && EditHistory::instance().canUndo(); }
bool canRedoInEditor() { return inEditorNotCropping() && EditHistory::instance().canRedo(); }
bool functionShown(const char* function) { return inEditor() && ui().editor.panels.function == function; }
bool presetsPanelOpen() { return functionShown(panels::functionPresets); }
// Not the plain opposite of presetsPanelOpen: outside the editor both are false, so neither of the
// two rows on Q is enabled there. Inside the editor exactly one of them is true.
bool presetsPanelClosed() { return inEditor() && !presetsPanelOpen(); }
bool snapshotsPanelOpen() { return functionShown(panels::functionSnapshots); }
bool snapshotsPanelClosed() { return inEditor() && !snapshotsPanelOpen(); }
// Asks for the open presets panel too, so a user preset that is still selected behind another
// panel cannot be deleted with Backspace.
bool userPresetSelected() {
    return presetsPanelOpen() && PresetsManager::instance().isUserPreset(ui().editor.selection.presetId);
}
bool presetSelected() { return inEditor() && !ui().editor.selection.presetId.empty(); }
// Two is the least number with a neighbour to step to or copy to: with 1 document open this is
// false, with 2 it is true.
bool severalDocuments() { return inEditor() && session().documentCount() >= 2; }
bool severalDocumentsNotCropping() { return inEditorNotCropping() && session().documentCount() >= 2; }
// Leaves the crop mode out on purpose of the rows using it: closing the editor and leaving the
// crop both need an open document, and the key gate tells them apart.
bool documentOpen() { return inEditor() && session().hasDocument(); }
bool copiedEditsAvailable() { return inEditor() && session().hasCopiedEdits(); }
// With editorStatusBarShown it splits the editor into two cases, so one of the show and hide rows
// is enabled there and neither is elsewhere.
bool editorStatusBarHidden() { return inEditor() && !ui().editor.panels.statusBar; }
bool editorStatusBarShown() { return inEditor() && ui().editor.panels.statusBar; }

// A command run by hotkey carries no preset and gives an empty string here. What that means is up
// to the handler: deletePreset and exportPreset fall back to the selected preset, while
// renamePreset and rewritePreset refuse it with an error.
std::string presetOf(const CommandArgs& args) { return args.preset.value_or(""); }

RowAction withPreset(void (*handler)(const std::string&)) {
    return [handler](const CommandArgs& args) { handler(presetOf(args)); };
}
// Takes the arguments directly because it serves as a row's action without a wrapper. Both crop
// rows use it, so Return and Esc leave the crop mode by the same call.
void leaveCropMode(const CommandArgs&) { UIStateStore::instance().setCropEditing(false, true); }

} // namespace

void addEditorCommandsTo(CommandMap& map) {
    namespace e = ck::editor;
    // Rows collect in this local list and reach the map only in the last statement. The fields
    // inside each row's braces must follow the order in which CommandInfo declares them, as
    // designated initializers require.
    CommandRows rows;
    // Going through add() makes every row here start disabled until its predicate is first asked.
    // The lambda refers to the local list, so it must not be kept beyond this function.
    const auto row = [&rows](CommandInfo info) { rows.add(std::move(info)); };
    // R has no modifier and is also a letter someone may be typing, which is why the row sets
    // ignoreInLineEdit.
    row({.key = e::edit::ResetAll,
         .ignoreInLineEdit = true,
         .title = "Reset All",
         .tooltip = "Reset Edits to the defaults",
         .hotkey = Hotkey({}, Qt::Key_R),
         .isEnabled = inEditorNotCropping,
         .action = run(resetAllEdits)});
    row({.key = e::edit::Undo,
         .ignoreInLineEdit = true,
         .title = "Undo",
         .tooltip = "Undo Last Edits",
         .hotkey = Hotkey({Mod::Ctrl}, Qt::Key_Z),
         .isEnabled = canUndoInEditor,
         .action = run(undo)});
    // Shares Z with Undo; only Shift tells the two apart, so the modifier lists must stay
    // different.
    row({.key = e::edit::Redo,
         .ignoreInLineEdit = true,
         .title = "Redo",
         .tooltip = "Redo Last Edits",
         .hotkey = Hotkey({Mod::Ctrl, Mod::Shift}, Qt::Key_Z),
         .isEnabled = canRedoInEditor,
         .action = run(redo)});
    row({.key = e::view::FunctionPanel,
         .title = "Left Panel",
         .tooltip = "Show/Hide Left Panel",
         .isEnabled = inEditor,
         .action = run(toggleEditorLeftPanel)});
    row({.key = e::view::ToolsPanel,
         .title = "Tools Panel",
         .tooltip = "Show/Hide Tools Panel",
         .isEnabled = inEditor,
         .action = run(toggleToolsPanel)});
    row({.key = e::view::SwitchHistogram,
         .ignoreInLineEdit = true,
         .title = "Histogram",
         .tooltip = "Show or hide Histogram",
         .hotkey = Hotkey({}, Qt::Key_I),
         .isEnabled = inEditorNotCropping,
         .action = run(toggleHistogram)});
    // Uses inEditor and not inEditorNotCropping, because the same command has to switch the crop
    // mode off again; with the stricter predicate it would disable itself as soon as it had
    // switched it on.
    row({.key = e::view::SwitchCrop,
         .ignoreInLineEdit = true,
         .title = "Crop Tool",
         .tooltip = "Crop Tool",
         .isEnabled = inEditor,
         .action = run(toggleCropMode)});
    row({.key = e::view::SwitchClipping,
         .ignoreInLineEdit = true,
         .title = "Clipping",
         .tooltip = "Show or hide Clipping",
         .hotkey = Hotkey({}, Qt::Key_U),
         .isEnabled = clippingCanSwitch,
         .action = run(toggleClipping)});
    // Enabled without asking whether a stored edit exists; restoreLastSession looks for one itself
    // and leaves the edit alone when it finds none.
    row({.key = e::edit::RestoreLastSession,
         .ignoreInLineEdit = true,
         .title = "Restore last used Edits",
         .tooltip = "Restore last used Edits",
         .hotkey = Hotkey({}, Qt::Key_L),
         .isEnabled = inEditorNotCropping,
         .action = run(restoreLastSession)});
    // Bound to the toolbar's buttons, which hear act().
    row({.key = e::view::FixedZoom,
         .title = "Fixed Zoom",
         .tooltip = "Zoom to fit / Zoom to 100%",
         .isEnabled = inEditorNotCropping});
    row({.key = e::view::ShowPreview,
         .title = "Show Preview",
         .tooltip = "Preview Before/After",
         .isEnabled = inEditorNotCropping});
    // Q opens the panel here and closes it in the next row. Because the predicates exclude each
    // other, a press runs one of the two: with the snapshots panel shown, presetsPanelClosed is
    // true and Q switches to the presets.
    row({.key = e::view::ShowPresetsPanel,
         .title = "Presets",
         .tooltip = "Show Presets Panel",
         .hotkey = Hotkey({}, Qt::Key_Q),
         .isEnabled = presetsPanelClosed,
         .action = run(showPresetsPanel)});
    row({.key = e::view::HidePresetsPanel,
         .hotkey = Hotkey({}, Qt::Key_Q),
         .isEnabled = presetsPanelOpen,
         .action = run(hideEditorLeftPanel)});
    row({.key = e::view::ShowShowSnapshotsPanel,
         .title = "Snapshots",
         .tooltip = "Show Snapshots Panel",
         .hotkey = Hotkey({}, Qt::Key_W),
         .isEnabled = snapshotsPanelClosed,
         .action = run(showSnapshotsPanel)});
    // Ends in the same handler as the presets' hide row, since both panels occupy the left panel.
    // W and Q therefore close it only while their own panel is the one shown.
    row({.key = e::view::HideShowSnapshotsPanel,
         .hotkey = Hotkey({}, Qt::Key_W),
         .isEnabled = snapshotsPanelOpen,
         .action = run(hideEditorLeftPanel)});
    row({.key = e::view::SwitchMaximizeClient,
         .hotkey = Hotkey({}, Qt::Key_F),
         .isEnabled = inEditor,
         .action = run(toggleMaximizeClient)});
    // Space held shows the original; the release counts whatever modifiers are held by then.
    row({.key = e::view::ActivatePreviewOriginalPanel,
         .ignoreInLineEdit = true,
         .hotkey = Hotkey({}, Qt::Key_Space),
         .isEnabled = inEditorNotCropping,
         .action = run(showOriginal)});
    // onKeyPress has to be turned off here, not just onKeyRelease turned on: if this row also
    // answered the press, a single Space would both show and hide the original. It shares the
    // predicate of the press row.
    row({.key = e::view::DeactivatePreviewOriginalPanel,
         .ignoreInLineEdit = true,
         .onKeyPress = false,
         .onKeyRelease = true,
         .hotkey = Hotkey({}, Qt::Key_Space),
         .isEnabled = inEditorNotCropping,
         .action = run(hideOriginal)});
    // No action, title or hotkey of its own: every TextEdit hears its act() and ends its edit.
    row({.key = ck::global::RemoveEditFocus, .onlyInLineEdit = true, .isEnabled = alwaysTrue});
    row({.key = e::tools::AddNewPreset,
         .ignoreInLineEdit = true,
         .tooltip = "Create new Preset with current Edits",
         .hotkey = Hotkey({}, Qt::Key_A),
         .isEnabled = inEditor,
         .action = run(addNewPreset)});
    // Backspace passes no preset, so the handler deletes the selected one, the same one the
    // predicate has judged. A menu may pass another, and the handler checks that one again before
    // it asks.
    row({.key = e::tools::DeletePreset,
         .ignoreInLineEdit = true,
         .title = "Delete",
         .tooltip = "Delete Preset",
         .hotkey = Hotkey({}, Qt::Key_Backspace),
         .isEnabled = userPresetSelected,
         .action = withPreset(deletePreset)});
    row({.key = e::tools::ImportPreset,
         .ignoreInLineEdit = true,
         .tooltip = "Import Preset",
         .isEnabled = inEditor,
         .action = run(importPreset)});
    // Any selected preset will do, whatever its kind and whichever panel is open, because
    // exporting writes a new file and leaves the preset as it is.
    row({.key = e::tools::ExportPreset,
         .ignoreInLineEdit = true,
         .title = "Export",
         .tooltip = "Export Preset",
         .isEnabled = presetSelected,
         .action = withPreset(exportPreset)});
    // No predicate: the preset menu decides; the handlers refuse a preset that is not the user's.
    row({.key = e::tools::RenamePreset,
         .ignoreInLineEdit = true,
         .title = "Rename",
         .tooltip = "Rename Preset",
         .action = withPreset(renamePreset)});
    row({.key = e::tools::RewritePreset,
         .ignoreInLineEdit = true,
         .title = "Rewrite",
         .tooltip = "Rewrite Preset",
         .action = withPreset(rewritePreset)});
    // The preset list and the filmstrip hear these keys' act().
    row({.key = e::tools::ArrowUp,
         .ignoreInLineEdit = true,
         .hotkey = Hotkey({}, Qt::Key_Up),
         .isEnabled = presetsPanelOpen});
    row({.key = e::tools::ArrowDown,
         .ignoreInLineEdit = true,
         .hotkey = Hotkey({}, Qt::Key_Down),
         .isEnabled = presetsPanelOpen});
    // Left and Right depend on the number of documents, not on a panel, whereas Up and Down work
    // only while the presets panel is open.
    row({.key = e::tools::ArrowLeft,
         .ignoreInLineEdit = true,
         .hotkey = Hotkey({}, Qt::Key_Left),
         .isEnabled = severalDocuments});
    row({.key = e::tools::ArrowRight,
         .ignoreInLineEdit = true,
         .hotkey = Hotkey({}, Qt::Key_Right),
         .isEnabled = severalDocuments});
    // Return and Esc close the editor, or only the crop mode while it is on.
    row({.key = e::CloseEditor_Apply,
         .ignoreInLineEdit = true,
         .title = "Apply",
         .titleAsButtonText = true,
         .tooltip = "Apply Edits and return to Browser",
         .hotkey = Hotkey({}, Qt::Key_Return),
         .isEnabled = documentOpen,
         .keyGate = notCropping,
         .action = run(closeEditorSave)});
    // isEnabled ignores the crop mode, so the command itself stays enabled during a crop; keyGate
    // holds back only its key. Folding notCropping into isEnabled would disable the button as
    // well.
    row({.key = e::CloseEditor_Cancel,
         .title = "Close",
         .titleAsButtonText = true,
         .tooltip = "Cancel Edits and return to Browser",
         .hotkey = Hotkey({}, Qt::Key_Escape),
         .isEnabled = documentOpen,
         .keyGate = notCropping,
         .action = run(closeEditorAskSave)});
    // The gate is the exact opposite of the one on the closing rows. With cropEditing true, Return
    // fails notCropping and passes cropping, so it ends the crop and the editor stays open; a
    // second Return then passes notCropping and closes the editor.
    row({.key = e::DeactivateCrop_Apply,
         .ignoreInLineEdit = true,
         .hotkey = Hotkey({}, Qt::Key_Return),
         .isEnabled = documentOpen,
         .keyGate = cropping,
         .action = leaveCropMode});
    row({.key = e::DeactivateCrop_Cancel,
         .ignoreInLineEdit = true,
         .hotkey = Hotkey({}, Qt::Key_Escape),
         .isEnabled = documentOpen,
         .keyGate = cropping,
         .action = leaveCropMode});
    row({.key = e::tools::AddSnapshot,
         .title = "Add Snapshot",
         .tooltip = "Add Snapshot",
         .feedbackText = "Snapshot saved",
         .hotkey = Hotkey({Mod::Ctrl}, Qt::Key_S),
         .isEnabled = inEditor,
         .action = run(addSnapshot)});
    // The item is the snapshot's id. It comes only from the caller, and the selected snapshot is
    // not used in its place.
    row({.key = e::tools::ApplySnapshot,
         .title = "Apply",
         .tooltip = "Apply Snapshot",
         .isEnabled = inEditor,
         .action = withItem(applySnapshot)});
    // Takes no argument because the handler reads the selected snapshot from the UI state; the
    // contextual row after it deletes the snapshot whose menu was opened, selected or not.
    row({.key = e::tools::DeleteSnapshot_Selected,
         .title = "Delete selected Snapshot",
         .tooltip = "Delete selected Snapshot",
         .isEnabled = inEditor,
         .action = run(deleteSelectedSnapshot)});
    row({.key = e::tools::DeleteSnapshot_Contextual,
         .title = "Delete",
         .tooltip = "Delete Snapshot",
         .isEnabled = inEditor,
         .action = withItem(deleteSnapshot)});
    row({.key = e::tools::SaveEditsToSnapshot_Contextual,
         .title = "Save current Edits here",
         .tooltip = "Save current Edits here",
         .isEnabled = inEditor,
         .action = withItem(saveEditsToSnapshot)});
    row({.key = e::clip::CopyCurrentEdits,
         .ignoreInLineEdit = true,
         .title = "Copy Edits",
         .tooltip = "Copy Edits",
         .feedbackText = "Edits copied",
         .hotkey = Hotkey({Mod::Ctrl, Mod::Shift}, Qt::Key_C),
         .isEnabled = inEditor,
         .action = run(copyCurrentEdits)});
    // Off until something has been copied in the session, by this table's copy command or by the
    // filmstrip cell's, as both fill the same clipboard.
    row({.key = e::clip::PasteToCurrentEdits,
         .ignoreInLineEdit = true,
         .title = "Paste Edits",
         .tooltip = "Paste Edits",
         .feedbackText = "Edits applied",
         .hotkey = Hotkey({Mod::Ctrl, Mod::Shift}, Qt::Key_V),
         .isEnabled = copiedEditsAvailable,
         .action = run(pasteToCurrentEdits)});
    // Needs a second document because the current one is only the source. The preset and snapshot
    // versions below ask for inEditor alone, since they change the current document too and so
    // have work to do with just one open.
    row({.key = e::clip::ApplyCurrentToFilmstrip,
         .title = "Apply to Filmstrip",
         .feedbackText = "Edits applied to all Filmstrip Items",
         .isEnabled = severalDocuments,
         .action = run(applyCurrentToFilmstrip)});
    row({.key = e::tools::SwitchLargeThumbnails,
         .title = "Large Thumbnails",
         .tooltip = "Large Thumbnails",
         .isEnabled = inEditor,
         .action = run(toggleLargeThumbnails)});
    row({.key = e::tools::ApplyPresetToFilmstrip,
         .title = "Apply to Filmstrip",
         .tooltip = "Apply Preset to all Filmstrip items",
         .isEnabled = inEditor,
         .action = withPreset(applyPresetToFilmstrip)});
    row({.key = e::tools::ApplySnapshotToFilmstrip,
         .title = "Apply to Filmstrip",
         .tooltip = "Apply Snapshot to all Filmstrip items",
         .isEnabled = inEditor,
         .action = withItem(applySnapshotToFilmstrip)});
    // The filmstrip cell's menu: no predicates, the menu's entries decide.
    row({.key = e::strip::CopyEdits,
         .title = "Copy Edits",
         .feedbackText = "Edits copied",
         .action = withItem(copyFilmstripEdits)});
    // Wrapped with run, so the clicked cell's path is dropped, unlike the copy row above, whose
    // handler needs the path to find its source.
    row({.key = e::strip::PasteEdits,
         .title = "Paste Edits",
         .feedbackText = "Edits pasted",
         .action = run(pasteFilmstripEdits)});
    // Here the clicked cell is the source, which need not be the current document, so its path
    // must be passed on.
    row({.key = e::strip::ApplyEditsToFilmstrip,
         .title = "Apply to Filmstrip",
         .feedbackText = "Edits applied to all Filmstrip Items",
         .action = withItem(applyFilmstripEditsToAll)});
    row({.key = e::strip::AddSnapshot,
         .title = "Add Snapshot",
         .feedbackText = "Snapshot saved",
         .action = withItem(addFilmstripSnapshot)});
    row({.key = e::strip::Export, .title = "Export", .action = withItem(exportFilmstripImage)});
    row({.key = e::tools::ToggleLikePreset, .isEnabled = inEditor, .action = run(toggleFavoritePreset)});
    row({.key = e::view::HideHistogram, .isEnabled = inEditor, .action = run(hideHistogram)});
    row({.key = e::view::HideFilmstrip, .isEnabled = inEditor, .action = run(hideFilmstrip)});
    row({.key = e::view::SwitchUtilityPanel, .isEnabled = inEditor, .action = run(toggleUtilityPanel)});
    // hideWhenDisabled together with the opposite predicates makes this row and the next read as
    // one menu entry whose text changes with the status bar's state.
    row({.key = e::view::ShowStatusBar,
         .title = "Show Status Bar",
         .hideWhenDisabled = true,
         .isEnabled = editorStatusBarHidden,
         .action = run(showEditorStatusBar)});
    row({.key = e::view::HideStatusBar,
         .title = "Hide Status Bar",
         .hideWhenDisabled = true,
         .isEnabled = editorStatusBarShown,
         .action = run(hideEditorStatusBar)});
    row({.key = e::BatchExport_CurrentEditorContext,
         .title = "Export",
         .titleAsButtonText = true,
         .tooltip = "Export Image",
         .hotkey = Hotkey({Mod::Ctrl}, Qt::Key_E),
         .isEnabled = inEditorNotCropping,
         .action = run(batchExport_CurrentEditorContext)});
    // Differs from the single export by Shift and by the document count: with one document open
    // only Ctrl+E has a command, and this entry is hidden.
    row({.key = e::BatchExport_AllEditorContexts,
         .title = "Export All",
         .tooltip = "Export All",
         .hideWhenDisabled = true,
         .hotkey = Hotkey({Mod::Ctrl, Mod::Shift}, Qt::Key_E),
         .isEnabled = severalDocumentsNotCropping,
         .action = run(batchExport_AllEditorContexts)});
    // Must stay last: it moves the rows out and empties the list, so a row added after it would
    // never reach the map.
    rows.addTo(map);
}

} // namespace lumivant::commands
