// The editor's handlers for closing, history, the edit clipboard, the filmstrip and snapshots.
#include "commands/handlers/EditorCommands.h"

#include "app/UIStateStore.h"
#include "commands/handlers/HandlerState.h"
#include "catalog/CatalogRepository.h"
#include "commands/handlers/BatchExportCommands.h"
#include "session/EditHistory.h"
#include "session/EditorSession.h"
#include "ui/Dialogs.h"

#include <QDateTime>

namespace lumivant::commands {

namespace {


// The session closes first, while the editor is still the workspace, and saves or drops its edits
// there. The crop mode is then cleared so that it does not carry over into the next editing
// session.
void closeEditor(bool save) {
    session().closeSession(save);
    store().setCropEditing(false, true);
    store().switchToBrowser();
}

// Compares paths character by character and gives the first match, or -1 when no open document has
// the path, an empty one included. Callers must test for -1 before they use it as an index.
int documentIndex(const std::string& path) {
    const std::vector<Document>& documents = session().documents();
    for (std::size_t i = 0; i < documents.size(); ++i) {
        if (documents[i].path == path) return static_cast<int>(i);
    }
    return -1;
}

// Every open document but the one at `source` takes the edit; then the filmstrip hears of it.
void copyToOtherDocuments(int source, const EditSettings& edit) {
    // The path is copied because storing edits changes the documents it would otherwise point
    // into. Comparing paths, not indexes, also spares a second document opened from the same file.
    // `source` must be a valid index.
    const std::string sourcePath = session().documents()[static_cast<std::size_t>(source)].path;
    for (int i = 0; i < session().documentCount(); ++i) {
        if (session().documents()[static_cast<std::size_t>(i)].path != sourcePath) {
            session().storeDocumentEdit(i, edit);
        }
    }
    session().notifyFilmstripEdited();
}

// The millisecond count keeps names apart without a look into the catalog, as long as two
// snapshots are not made within the same millisecond.
std::string snapshotName() {
    return "Snapshot " + std::to_string(QDateTime::currentMSecsSinceEpoch());
}

// The new snapshot's id, or empty when the entry or the snapshot could not be made.
std::string storeSnapshot(const Document& document) {
    const CatalogRepository& catalog = CatalogRepository::instance();
    const std::string entryId = catalog.getOrCreateEntryId(document.path);
    if (entryId.empty()) return {};
    return catalog.createSnapshot(entryId, snapshotName(), document.editSettings);
}

} // namespace

void closeEditorSave() { closeEditor(true); }

void closeEditorAskSave() {
    // With nothing modified there is nothing to ask about, so the editor closes at once without
    // saving.
    if (!session().hasModifiedDocuments()) {
        closeEditor(false);
        return;
    }
    // The answer comes back as a position in this list: 0 is Cancel, 1 is Don't save, 2 is Save.
    // Reordering the buttons means changing the tests below.
    const ChoiceResult answer = askChoice(QStringLiteral("Save changes done in this editing session?"),
                                          {QStringLiteral("Cancel"), QStringLiteral("Don't save"), QStringLiteral("Save")});
    // A dismissed dialog is caught before the index is trusted. Later, `accepted` without a
    // matching index counts as Save, which is how Return saves.
    if (answer.rejected || answer.index == 0) return;
    if (answer.index == 1) {
        closeEditor(false);
    } else if (answer.index == 2 || answer.accepted) {
        closeEditor(true);
    }
}

void undo() { EditHistory::instance().undo(); }
void redo() { EditHistory::instance().redo(); }

void resetAllEdits() {
    // A fresh EditSettings brings its own defaults for everything outside the film state, so the
    // whole edit is replaced and not just the state.
    EditSettings defaults;
    defaults.state = State::defaults();
    session().applyWholeEdit(defaults);
    store().publish();
}

void restoreLastSession() {
    const Document* document = session().currentDocument();
    if (!document || !document->hasStoredEdit) return;
    const CatalogRepository& catalog = CatalogRepository::instance();
    const std::optional<CatalogEntry> entry = catalog.findEntryByPath(document->path);
    if (!entry) return;
    std::optional<EditSettings> stored;
    // Outside a project the edit belongs to the catalog entry; inside one it belongs to the
    // project's entry, so one image can hold a different edit in each project. A document without
    // a project entry leaves `stored` empty and its edit unchanged.
    if (session().projectId().empty()) {
        stored = catalog.loadEntryEdit(entry->entryId);
    } else if (!document->projectEntryId.empty()) {
        stored = catalog.loadProjectEntryEdit(document->projectEntryId);
    }
    // Only its film state; the whole-edit road refreshes the tools (a stale control would write
    // its value back) and gives the canvas its picture.
    if (stored) {
        EditSettings restored = document->editSettings;
        restored.state = stored->state;
        session().applyWholeEdit(restored);
    }
    store().publish();
}

void copyCurrentEdits() {
    if (const std::optional<EditSettings> edit = session().editSettings()) session().copyEditSettings(*edit);
}

void pasteToCurrentEdits() {
    if (!session().hasCopiedEdits()) return;
    // Works on a copy, so clearing the crop below does not touch the clipboard, which still holds
    // the crop it was given.
    EditSettings pasted = session().copiedEdit();
    pasted.crop = CropSettings{};
    session().applyWholeEdit(pasted);
}

void copyFilmstripEdits(const std::string& path) {
    if (const Document* document = session().findDocument(path)) session().copyEditSettings(document->editSettings);
}

void pasteFilmstripEdits() {
    // Repeats the test made in pasteToCurrentEdits so that the filmstrip is not notified when
    // nothing was pasted.
    if (!session().hasCopiedEdits()) return;
    pasteToCurrentEdits();
    session().notifyFilmstripEdited();
}

void applyCurrentToFilmstrip() {
    const Document* current = session().currentDocument();
    if (!current) return;
    // A copy by value, because the documents are written to while this edit is being handed out.
    // It includes the crop, which pasting would drop.
    const EditSettings edit = current->editSettings;
    copyToOtherDocuments(session().currentIndex(), edit);
}

void applyFilmstripEditsToAll(const std::string& path) {
    const int source = documentIndex(path);
    if (source < 0) return;
    const EditSettings edit = session().documents()[static_cast<std::size_t>(source)].editSettings;
    copyToOtherDocuments(source, edit);
}

void exportFilmstripImage(const std::string& path) {
    const EditorDocuments editor = openEditorDocuments();
    for (std::size_t i = 0; i < editor.documents.size(); ++i) {
        if (editor.documents[i].path == path) {
            // Only this copy gets the clicked image as its current one; the session's current
            // document stays where it is, and the export request sees the chosen cell as current.
            EditorDocuments one = editor;
            one.currentIndex = static_cast<int>(i);
            exportThroughDialogs(currentEditorContextRequest(one, CatalogRepository::instance()));
            return;
        }
    }
}

void addSnapshot() {
    const Document* document = session().currentDocument();
    if (!document) return;
    const std::string snapshotId = storeSnapshot(*document);
    if (snapshotId.empty()) return;
    UIState& ui = store().uiState();
    ui.editor.selection.snapshotId = snapshotId;
    const CatalogRepository& catalog = CatalogRepository::instance();
    const std::optional<CatalogEntry> entry = catalog.findEntryByPath(document->path);
    // A count of 1 means the snapshot just stored is the image's first, so the snapshots panel is
    // opened to show it. From the second on, the panel the user has open is left alone.
    if (entry && catalog.listSnapshots(entry->entryId).size() == 1) {
        ui.editor.panels.function = panels::functionSnapshots;
        ui.editor.panels.functionSaved = panels::functionSnapshots;
    }
    store().publish();
}

void addFilmstripSnapshot(const std::string& path) {
    const Document* document = session().findDocument(path);
    if (!document) return;
    const std::string snapshotId = storeSnapshot(*document);
    if (snapshotId.empty()) return;
    // Selects the new snapshot but, unlike addSnapshot, never switches panels, as the clicked cell
    // may not be the current document.
    store().uiState().editor.selection.snapshotId = snapshotId;
    store().publish();
}

void applySnapshot(const std::string& snapshotId) { session().loadSnapshot(snapshotId); }

void applySnapshotToFilmstrip(const std::string& snapshotId) {
    const std::optional<EditSettings> edit = CatalogRepository::instance().loadSnapshotEdit(snapshotId);
    if (!edit) return;
    // The current document takes it through the session, which renders what changed.
    for (int i = 0; i < session().documentCount(); ++i) {
        // The other documents are only stored to; the current one is skipped here and gets the
        // edit below. The filmstrip is notified last, once all of them hold the new edit.
        if (i != session().currentIndex()) session().storeDocumentEdit(i, *edit);
    }
    session().applyWholeEdit(*edit);
    session().notifyFilmstripEdited();
}

void deleteSelectedSnapshot() {
    if (!askConfirmation(QStringLiteral("Delete selected Snapshot?"))) return;
    // Reads the selection only after the question is answered, so the snapshot deleted is the one
    // selected at that moment.
    CatalogRepository::instance().deleteSnapshot(store().uiState().editor.selection.snapshotId);
    store().publish();
}

void deleteSnapshot(const std::string& snapshotId) {
    if (!askConfirmation(QStringLiteral("Delete Snapshot?"))) return;
    CatalogRepository::instance().deleteSnapshot(snapshotId);
    store().publish();
}

void saveEditsToSnapshot(const std::string&) { showMessageDialog(QStringLiteral("Not implemented yet")); }

} // namespace lumivant::commands
