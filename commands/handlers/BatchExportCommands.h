#pragma once
// The five batch exports: each collects images with their edit states into a BatchRequest (from
// the editor's open documents, the browser's selection or listing, or a catalog project), shows the
// export settings over it and, when the user starts, runs it with the progress dialog. GUI thread.
//
// The collecting functions do no user interface work; the handlers add the dialogs.
#include "commands/CommandArgs.h"
#include "session/BatchJob.h"

#include <optional>
#include <string>
#include <vector>

namespace lumivant {

class BrowserModel;
class CatalogRepository;
struct UIState;

namespace commands {

// One open editor document as the editor exports read it.
struct EditorDocumentEdit {
    std::string path;
    EditSettings editSettings{}; // the current edit
    bool hasStoredEdit = false;  // it was opened with an edit from the catalog
    bool modified = false;
};

// The editor's open documents in filmstrip order, the current one, and the session's project.
struct EditorDocuments {
    std::string projectId;
    std::vector<EditorDocumentEdit> documents;
    int currentIndex = -1;
};

// What the editing session has open now.
EditorDocuments openEditorDocuments();

// Jobs. With edits exactly when an edit state was found: an editor document's when it was stored or
// modified; a path's entry edit; a project entry's edit.
BatchJob editorDocumentJob(const EditorDocumentEdit& document);
BatchJob filePathJob(const std::string& path, const CatalogRepository& catalog);
BatchJob projectEntryJob(const std::string& path, const std::string& projectEntryId, const CatalogRepository& catalog);

// The requests of the five exports; nothing only where the export shows nothing at all.
BatchRequest currentEditorContextRequest(const EditorDocuments& editor, const CatalogRepository& catalog);
BatchRequest allEditorContextsRequest(const EditorDocuments& editor, const CatalogRepository& catalog);
// The context item alone (args.item; in project mode its project entry args.entry), else the
// selection. Project mode is the browser model's: its items are project entry ids.
BatchRequest browserSelectionRequest(const CommandArgs& args, const BrowserModel& model, const UIState& ui,
                                     const CatalogRepository& catalog);
// The given folder listed as the browser lists its current folder (filters and sort of UIState);
// without one, what the browser shows (a project's entries with their edits in project mode).
BatchRequest treeDirectoryRequest(const std::optional<std::string>& folder, const BrowserModel& model,
                                  const UIState& ui, const CatalogRepository& catalog);
std::optional<BatchRequest> projectContextualRequest(const std::string& projectId, const CatalogRepository& catalog);

// The common end: the settings dialog over the request and the stored batch settings; on Start
// the request takes the stored folder and format and runs behind the progress dialog.
void exportThroughDialogs(BatchRequest request);

// The handlers, over the application's session, browser model, UIState and catalog.
void batchExport_CurrentEditorContext();
void batchExport_AllEditorContexts();
void batchExport_BrowserSelection(const CommandArgs& args);
void batchExport_TreeDirectory(const std::optional<std::string>& folder = std::nullopt);
void batchExport_ProjectContextual(const std::string& projectId);

} // namespace commands
} // namespace lumivant
