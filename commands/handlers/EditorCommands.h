#pragma once
// The handlers of the editor's commands: closing the editor, undo and reset, the edit clipboard and
// the filmstrip, presets, snapshots, and the panel and view switches. Each acts on the application's
// editing session, edit history, presets manager, catalog, settings and working UIState, and ends
// with one publication of UIState where it changed it. GUI thread; questions and messages are modal.
//
// Arguments name the object acted on: an image path of the filmstrip, a snapshot id or a preset
// identifier (the preset file's path); an empty one is what a command without arguments passes.
#include <string>

namespace lumivant::commands {

// Closing.
void closeEditorSave();
void closeEditorAskSave(); // "Cancel" and Escape keep the editor; Return saves

// History and reset.
void undo();
void redo();
void resetAllEdits(); // crop and raw settings too
void restoreLastSession(); // the film state of the edit stored in the catalog

// The edit clipboard and the filmstrip.
void copyCurrentEdits();
void pasteToCurrentEdits(); // never pastes a crop
void copyFilmstripEdits(const std::string& path);
void pasteFilmstripEdits(); // into the current document, whichever cell was clicked
void applyCurrentToFilmstrip();
void applyFilmstripEditsToAll(const std::string& path);
void exportFilmstripImage(const std::string& path);

// Presets. Rename, rewrite and delete touch only user presets: a key or an execute reaches them
// whatever the menu allowed, and branded presets are shipped files.
void addNewPreset();
void saveNewPreset(const std::string& name, const std::string& author);
void importPreset();
void exportPreset(const std::string& presetId);
void renamePreset(const std::string& presetId);
void rewritePreset(const std::string& presetId);
void deletePreset(const std::string& presetId);
void toggleFavoritePreset();
void applyPresetToFilmstrip(const std::string& presetId);
// The name the export proposes for a caption: reserved characters as "_", ".lvpreset" appended.
std::string presetExportFileName(const std::string& caption);
// The path an export writes to for the name the user chose.
std::string withPresetSuffix(const std::string& chosenPath);

// Snapshots.
void addSnapshot();
void addFilmstripSnapshot(const std::string& path);
void applySnapshot(const std::string& snapshotId);
void applySnapshotToFilmstrip(const std::string& snapshotId);
void deleteSelectedSnapshot();
void deleteSnapshot(const std::string& snapshotId);
void saveEditsToSnapshot(const std::string& snapshotId);

// Panels and views.
void toggleEditorLeftPanel();
void toggleToolsPanel();
void showPresetsPanel();
void showSnapshotsPanel();
void hideEditorLeftPanel();
void toggleMaximizeClient();
void toggleUtilityPanel();
void toggleHistogram();
void hideHistogram();
void hideFilmstrip();
void showEditorStatusBar();
void hideEditorStatusBar();
void toggleClipping();
void toggleCropMode();
void showOriginal();
void hideOriginal();
void toggleLargeThumbnails();
// Publishes the unchanged current edit once more, outside the undo history; no UIState publication.
void reapplyEditWithoutHistory();

// The utility panel (histogram, filmstrip, status bar); none of these publishes.
bool hasSeveralDocuments();
bool isUtilityPanelVisible(); // a filmstrip of one image does not count
void hideUtilityPanel();
void showUtilityPanel();

} // namespace lumivant::commands
