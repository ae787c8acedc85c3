// The editor's preset handlers: new, import, export, rename, rewrite, delete, favourites and the
// preset applied to the whole filmstrip.
#include "commands/handlers/EditorCommands.h"

#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "commands/handlers/HandlerState.h"
#include "profiles/CoreAssetsManager.h"
#include "session/EditorSession.h"
#include "state/presets/PresetFile.h"
#include "state/presets/PresetsManager.h"
#include "ui/Dialogs.h"
#include "ui/PresetInfoDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdlib>

namespace lumivant::commands {

namespace {

constexpr const char* kInvalidPreset = "Error: Invalid preset selected.";
constexpr const char* kStorageError =
    "Error: Unable to save the preset file.\nPlease check your storage permissions, then try again.";

PresetsManager& presets() { return PresetsManager::instance(); }
Settings& settings() { return Settings::instance(); }
QString qs(const std::string& text) { return QString::fromStdString(text); }

// The preset under the identifier (the selected one when empty and `orSelected`); shows the
// error and gives null when there is none.
const PresetEntry* presetOrError(const std::string& presetId, bool orSelected) {
    // An empty identifier becomes the selection only when the caller allows it; if the result is
    // still empty, the manager is not asked and the error is shown. The entry belongs to the
    // manager, so copy it before anything that may reload the list.
    const std::string id = presetId.empty() && orSelected ? store().uiState().editor.selection.presetId : presetId;
    const PresetEntry* preset = id.empty() ? nullptr : presets().findPreset(id);
    if (!preset) showErrorDialog(QString::fromUtf8(kInvalidPreset));
    return preset;
}

// As presetOrError, refusing every preset that is not the user's: rename, rewrite and delete
// would otherwise change shipped or imported files.
const PresetEntry* userPresetOrError(const std::string& presetId, bool orSelected) {
    // Resolves the identifier itself because isUserPreset needs it below, and therefore passes
    // false on. One error appears at most: presetOrError reports a missing preset, this function
    // one of another kind.
    const std::string id = presetId.empty() && orSelected ? store().uiState().editor.selection.presetId : presetId;
    const PresetEntry* preset = presetOrError(id, false);
    if (preset && !presets().isUserPreset(id)) {
        showErrorDialog(QString::fromUtf8(kInvalidPreset));
        return nullptr;
    }
    return preset;
}

QWidget* mainWindow() { return store().mainWindow; }

// The manager names a saved preset's file and appends the record to its list.
std::string lastSavedPath() {
    // Holds only straight after a successful savePreset, while the new record is still the last
    // one. An empty list gives an empty path.
    const PresetsState& all = presets().allPresets();
    return all.size() ? PresetsManager::presetAt(all, all.size() - 1).path : std::string();
}

void rememberPresetFolder(const QString& file) {
    settings().last.presetExportDir = QFileInfo(file).absolutePath().toStdString();
}

} // namespace

std::string presetExportFileName(const std::string& caption) {
    // For example "Warm: 50/50?" becomes "Warm_ 50_50_.lvpreset", and an empty caption gives
    // "Lumivant Preset.lvpreset".
    QString name = caption.empty() ? QStringLiteral("Lumivant Preset") : qs(caption);
    name.replace(QRegularExpression(QStringLiteral(R"([<>:"/\\|?*])")), QStringLiteral("_"));
    return (name + QStringLiteral(".lvpreset")).toStdString();
}

std::string withPresetSuffix(const std::string& chosenPath) {
    const QString path = qs(chosenPath);
    // Looks at the last suffix only and ignores case: "look.LVPRESET" is kept as it is, while
    // "look.json" becomes "look.json.lvpreset".
    if (QFileInfo(path).suffix().toLower() == QStringLiteral("lvpreset")) return chosenPath;
    return chosenPath + ".lvpreset";
}

void addNewPreset() {
    // The author last used is proposed first, then the login name from the environment, then
    // nothing. getenv gives null for an unset variable, and a std::string must not be built from
    // null.
    std::string author = settings().last.presetCreatorNamer;
    if (author.empty()) {
        const char* user = std::getenv("USER");
        author = user ? user : "";
    }
    const std::optional<EditSettings> edit = session().editSettings();
    if (!edit) return;
    // Proposes the caption of the film profile in use as the name; the user can change it in the
    // dialog.
    const std::string name = CoreAssetsManager::instance().filmCaptionById(edit->state.film.profile.id);
    PresetInfoDialog dialog(qs(name), qs(author));
    dialog.exec();
    if (!dialog.isAccepted()) return;
    saveNewPreset(dialog.presetName().toStdString(), dialog.authorName().toStdString());
}

void saveNewPreset(const std::string& name, const std::string& author) {
    // Reads the edit afresh instead of taking it from addNewPreset, so the preset holds what is
    // current when it is saved, after the dialog has closed.
    const std::optional<EditSettings> edit = session().editSettings();
    if (!edit) return;
    PresetEntry preset = preset_file::fromState(edit->state);
    preset.kind = PresetsManager::userKind;
    preset.caption = name;
    preset.creator = author;
    // On failure the selection and the remembered author stay as they were, since both are set
    // only after this point.
    if (!presets().savePreset(preset)) {
        showErrorDialog(QString::fromUtf8(kStorageError));
        return;
    }
    UIState& ui = store().uiState();
    // The manager chooses the file name while saving, so the new preset's identifier is known only
    // now. The selection must be set before publish() for listeners to see it.
    ui.editor.selection.presetId = lastSavedPath();
    ui.editor.selection.presetCategory = "my_presets";
    store().publish();
    settings().last.presetCreatorNamer = author;
}

void importPreset() {
    // Qt splits a filter's patterns at blanks: "*.lvpreset;" would match no preset file.
    const QString file = QFileDialog::getOpenFileName(mainWindow(), QStringLiteral("Import preset"),
                                                      qs(settings().last.presetExportDir),
                                                      QStringLiteral("Preset files (*.lvpreset *.json)"));
    if (file.isEmpty()) return;
    // Done before the file is read, so the next dialog opens in this folder even if the file turns
    // out to be unreadable.
    rememberPresetFolder(file);
    const std::optional<EditSettings> edit = session().editSettings();
    if (!edit) return;
    // The entry starts from the current edit's state and is then passed to the reader, so an
    // import needs an open document. The kind is set after reading and does not depend on the
    // file's contents.
    PresetEntry preset = preset_file::fromState(edit->state);
    if (!preset_file::read(preset, file.toStdString())) {
        showErrorDialog(QStringLiteral("Preset could not be loaded."));
        return;
    }
    preset.kind = PresetsManager::importedKind;
    if (!presets().savePreset(preset)) {
        showErrorDialog(QString::fromUtf8(kStorageError));
        return;
    }
    UIState& ui = store().uiState();
    ui.editor.selection.presetId = lastSavedPath();
    ui.editor.selection.presetCategory = "imported_presets";
    // The session takes the preset after the selection names it and before the single publication,
    // so listeners get both changes together.
    session().applyPreset(preset);
    store().publish();
}

void exportPreset(const std::string& presetId) {
    // Passing true lets the hotkey-less command without an argument export the selected preset;
    // shipped and imported ones are allowed too.
    const PresetEntry* preset = presetOrError(presetId, true);
    if (!preset) return;
    const QString proposed = QDir(qs(settings().last.presetExportDir)).filePath(qs(presetExportFileName(preset->caption)));
    const QString chosen = QFileDialog::getSaveFileName(mainWindow(), QStringLiteral("Export preset"), proposed,
                                                        QStringLiteral("Preset files (*.lvpreset);;All files (*)"));
    if (chosen.isEmpty()) return;
    const std::string path = withPresetSuffix(chosen.toStdString());
    rememberPresetFolder(qs(path));
    if (!preset_file::write(*preset, path)) showErrorDialog(QString::fromUtf8(kStorageError));
}

void renamePreset(const std::string& presetId) {
    // Passing false means an empty identifier ends in the error and never renames whatever happens
    // to be selected.
    const PresetEntry* found = userPresetOrError(presetId, false);
    if (!found) return;
    PresetInfoDialog dialog(qs(found->caption), qs(found->creator));
    dialog.exec();
    if (!dialog.isAccepted()) return;
    PresetEntry preset = *presets().findPreset(presetId); // the dialog's loop may have reloaded the list
    preset.caption = dialog.presetName().toStdString();
    preset.creator = dialog.authorName().toStdString();
    if (!preset_file::write(preset, preset.path)) showErrorDialog(QString::fromUtf8(kStorageError));
    settings().last.presetCreatorNamer = preset.creator;
    store().uiState().editor.presetRenderRequested = true;
    store().publish();
}

void rewritePreset(const std::string& presetId) {
    if (!userPresetOrError(presetId, false)) return;
    if (!askConfirmation(QStringLiteral("Preset will be rewritten with current Edits.\n\nRewrite the Preset?"))) return;
    // Looked up again because the question runs its own event loop, in which the list can change;
    // a preset gone by then ends the command quietly.
    const PresetEntry* found = presets().findPreset(presetId);
    if (!found) return;
    PresetEntry preset = *found;
    // Only the film state is replaced, so caption, creator and path stay, and the file is written
    // back to the same place. Without a current edit the preset keeps its old state.
    if (const std::optional<EditSettings> edit = session().editSettings()) preset.state = edit->state;
    if (!preset_file::write(preset, preset.path)) showErrorDialog(QString::fromUtf8(kStorageError));
    // Set before publishing, as the changed preset's picture no longer fits its state.
    store().uiState().editor.presetRenderRequested = true;
    store().publish();
}

void deletePreset(const std::string& presetId) {
    // Resolved once and used for the check, the question and the deletion, so a selection that
    // changes while the question is open cannot redirect the deletion to another preset.
    const std::string id = presetId.empty() ? store().uiState().editor.selection.presetId : presetId;
    const PresetEntry* preset = userPresetOrError(id, false);
    if (!preset) return;
    if (!askConfirmation(QStringLiteral("Are you sure you want to delete the preset \"%1\"?").arg(qs(preset->caption)))) {
        return;
    }
    // Deleting reports why it failed, and each failure has its own message; success shows none.
    switch (presets().deletePreset(id)) {
    case PresetsManager::fileMissing:
        showErrorDialog(QStringLiteral("Could not delete preset - file not found."));
        break;
    case PresetsManager::notDeleted:
        showErrorDialog(QStringLiteral("Could not delete preset - error while deleting the preset file."));
        break;
    case PresetsManager::deleted:
        break;
    }
}

void toggleFavoritePreset() {
    const std::string id = store().uiState().editor.selection.presetId;
    if (id.empty()) {
        showErrorDialog(QStringLiteral("Please select a preset to add/remove favorite."));
        return;
    }
    // Writes the opposite of the current mark, so running the command twice restores it. Presets
    // of any kind can be marked.
    settings().setFavoritePreset(id, !settings().isFavoritePreset(id));
    store().publishIntEvent();
}

void applyPresetToFilmstrip(const std::string& presetId) {
    const PresetEntry* found = presets().findPreset(presetId);
    if (!found) return;
    // A copy, so the loop and the session below do not depend on the manager's list staying
    // unchanged.
    const PresetEntry preset = *found;
    // The current document takes it through the session, with its tools' locks.
    for (int i = 0; i < session().documentCount(); ++i) {
        if (i == session().currentIndex()) continue;
        // Starts from the document's own edit and replaces just the film state, so each image
        // keeps its crop. Applying a snapshot to the filmstrip, by contrast, stores the whole
        // edit.
        EditSettings edit = session().documents()[static_cast<std::size_t>(i)].editSettings;
        edit.state = preset.state;
        session().storeDocumentEdit(i, edit);
    }
    session().applyPreset(preset);
    session().notifyFilmstripEdited();
}

} // namespace lumivant::commands
