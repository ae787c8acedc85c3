/*
 * Gathers the images of an export with the edit state each is to go out with, then puts the
 * request through the settings dialog and the progress run. The handlers follow one path: they
 * hand the application's singletons to a request function, which looks up names and edits and
 * builds a job per image, and exportThroughDialogs() takes the result. Each job is made by
 * jobWithEdit(), so the flag and the settings of a job stay in step. A request without jobs still
 * reaches the dialog; only a project the catalog cannot find ends before it.
 */
#include "commands/handlers/BatchExportCommands.h"

#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserListing.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "session/EditorSession.h"
#include "ui/BatchProgressDialog.h"
#include "ui/BatchSettingsDialog.h"

namespace lumivant::commands {

namespace {

// withEdits tells an image without an edit from one whose found edit happens to equal the
// defaults. Without an edit, editSettings keeps its default value and only the flag carries the
// meaning.
BatchJob jobWithEdit(const std::string& path, std::optional<EditSettings> edit) {
    BatchJob job;
    job.path = path;
    job.withEdits = edit.has_value();
    if (edit) {
        job.editSettings = std::move(*edit);
    }
    return job;
}

// Empty for an empty id or a project that is gone.
std::string projectNameOf(const std::string& projectId, const CatalogRepository& catalog) {
    if (projectId.empty()) {
        return {};
    }
    const std::optional<ProjectInfo> project = catalog.getProject(projectId);
    return project ? project->name : std::string();
}

} // namespace

// Copies path, edit and flags out of the session, so the request functions work on a snapshot. The
// documents keep the session's order, which currentIndex depends on.
EditorDocuments openEditorDocuments() {
    const EditorSession& session = EditorSession::instance();
    EditorDocuments editor;
    editor.projectId = session.projectId();
    editor.currentIndex = session.currentIndex();
    for (const Document& document : session.documents()) {
        editor.documents.push_back({document.path, document.editSettings, document.hasStoredEdit, document.modified});
    }
    return editor;
}

// An unmodified document opened without a stored edit goes out without edits, although it does
// carry editSettings. Either flag is enough: with hasStoredEdit false and modified true, the
// current settings are exported.
BatchJob editorDocumentJob(const EditorDocumentEdit& document) {
    const bool withEdits = document.hasStoredEdit || document.modified;
    return jobWithEdit(document.path, withEdits ? std::optional(document.editSettings) : std::nullopt);
}

// Two lookups: the path gives the catalog entry, the entry's id gives the edit. An image without a
// catalog entry still gets a job, only without edits.
BatchJob filePathJob(const std::string& path, const CatalogRepository& catalog) {
    const std::optional<CatalogEntry> entry = catalog.findEntryByPath(path);
    return jobWithEdit(path, entry ? catalog.loadEntryEdit(entry->entryId) : std::nullopt);
}

// The edit is looked up by project entry and not by path, so one image can go out with different
// edits from different projects.
BatchJob projectEntryJob(const std::string& path, const std::string& projectEntryId, const CatalogRepository& catalog) {
    return jobWithEdit(path, catalog.loadProjectEntryEdit(projectEntryId));
}

BatchRequest currentEditorContextRequest(const EditorDocuments& editor, const CatalogRepository& catalog) {
    BatchRequest request;
    request.projectName = projectNameOf(editor.projectId, catalog);
    // Both bounds are tested before the cast, since -1, the value for no current document, would
    // become a huge index. With three documents 0 to 2 pass; -1 and 3 leave the request without
    // jobs.
    if (editor.currentIndex >= 0 && editor.currentIndex < static_cast<int>(editor.documents.size())) {
        request.jobs.push_back(editorDocumentJob(editor.documents[static_cast<std::size_t>(editor.currentIndex)]));
    }
    return request;
}

BatchRequest allEditorContextsRequest(const EditorDocuments& editor, const CatalogRepository& catalog) {
    BatchRequest request;
    request.projectName = projectNameOf(editor.projectId, catalog);
    for (const EditorDocumentEdit& document : editor.documents) {
        request.jobs.push_back(editorDocumentJob(document));
    }
    return request;
}

// An empty args.item counts as no context item, just as an absent one does. The model's items are
// entry ids in project mode and paths otherwise, so each mode has its own job builder.
BatchRequest browserSelectionRequest(const CommandArgs& args, const BrowserModel& model, const UIState& ui,
                                     const CatalogRepository& catalog) {
    BatchRequest request;
    const std::string context = args.item.value_or(std::string());
    if (model.isProjectMode()) {
        request.projectName = projectNameOf(ui.browser.projects.selectedId, catalog);
        // A context item is an image path; its project entry comes with it.
        const std::vector<std::string> entryIds =
            context.empty() ? model.selectedItems() : std::vector<std::string>{args.entry.value_or(std::string())};
        for (const std::string& entryId : entryIds) {
            // A context item that came without args.entry puts one empty id into the list. It is
            // skipped without asking the catalog, and the request stays empty instead of falling
            // back to the selection.
            const std::optional<CatalogItem> entry = entryId.empty() ? std::nullopt : catalog.getProjectEntry(entryId);
            if (entry) { // removed in the meantime: left out
                request.jobs.push_back(projectEntryJob(entry->path, entryId, catalog));
            }
        }
        return request;
    }
    const std::vector<std::string> paths = context.empty() ? model.selectedItems() : std::vector<std::string>{context};
    for (const std::string& path : paths) {
        request.jobs.push_back(filePathJob(path, catalog));
    }
    return request;
}

BatchRequest treeDirectoryRequest(const std::optional<std::string>& folder, const BrowserModel& model,
                                  const UIState& ui, const CatalogRepository& catalog) {
    BatchRequest request;
    if (!folder && model.isProjectMode()) { // the browser shows project entries
        for (const std::string& entryId : model.visibleItems()) {
            request.jobs.push_back(projectEntryJob(model.projectEntryPath(entryId), entryId, catalog));
        }
        return request;
    }
    // Without a folder these items are paths, because project mode has returned above. With a
    // folder they may be entry ids, but are then replaced by the folder's listing.
    std::vector<std::string> paths = model.visibleItems();
    if (folder) {
        // Only mode and folder are overridden, so the folder can be listed even while the browser
        // shows a project.
        BrowserQuery query = browserQueryOf(ui);
        query.mode = BrowserMode::folder;
        query.folder = *folder;
        paths = listBrowserItems(query, catalog).visibleItems;
    }
    for (const std::string& path : paths) {
        request.jobs.push_back(filePathJob(path, catalog));
    }
    return request;
}

std::optional<BatchRequest> projectContextualRequest(const std::string& projectId, const CatalogRepository& catalog) {
    const std::optional<ProjectInfo> project = catalog.getProject(projectId);
    if (!project) {
        return std::nullopt;
    }
    BatchRequest request;
    request.projectName = project->name;
    for (const CatalogItem& entry : catalog.listProjectEntries(projectId)) {
        // Without a project entry id there is nothing to look an edit up by, so such an image is
        // exported without edits.
        request.jobs.push_back(entry.projectEntryId.empty()
                                   ? jobWithEdit(entry.path, std::nullopt)
                                   : projectEntryJob(entry.path, entry.projectEntryId, catalog));
    }
    return request;
}

void exportThroughDialogs(BatchRequest request) {
    // A reference to the application's settings, not a copy: folder and format are read from it
    // after exec() has returned, so they are the values in force at that moment.
    BatchSettings& stored = Settings::instance().batch;
    BatchSettingsDialog settings(&request, stored);
    if (settings.exec() != QDialog::Accepted) {
        return;
    }
    request.destinationDir = stored.destDir;
    request.exportFormat = stored.exportFormat;
    runBatchWithProgress(request);
}

void batchExport_CurrentEditorContext() {
    exportThroughDialogs(currentEditorContextRequest(openEditorDocuments(), CatalogRepository::instance()));
}

void batchExport_AllEditorContexts() {
    exportThroughDialogs(allEditorContextsRequest(openEditorDocuments(), CatalogRepository::instance()));
}

void batchExport_BrowserSelection(const CommandArgs& args) {
    exportThroughDialogs(browserSelectionRequest(args, BrowserModel::instance(), UIStateStore::instance().state(),
                                                 CatalogRepository::instance()));
}

void batchExport_TreeDirectory(const std::optional<std::string>& folder) {
    exportThroughDialogs(treeDirectoryRequest(folder, BrowserModel::instance(), UIStateStore::instance().state(),
                                              CatalogRepository::instance()));
}

void batchExport_ProjectContextual(const std::string& projectId) {
    // A project without entries still opens the dialog, over a request with no jobs.
    if (std::optional<BatchRequest> request = projectContextualRequest(projectId, CatalogRepository::instance())) {
        exportThroughDialogs(std::move(*request));
    }
}

} // namespace lumivant::commands
