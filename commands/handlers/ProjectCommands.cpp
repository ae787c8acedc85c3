/*
 * Asks for names and confirmations, applies the project changes to the catalog and publishes the
 * browser's state. The prompts come before the first change to the catalog, so cancelling one
 * leaves it untouched. An image travels as a catalog entry id and gets a separate project entry id
 * when it is added to a project. Edits are stored under the project entry id, so copying between
 * projects means adding the entries first and then saving each old edit under its new id. Those
 * copies pair old and new entries by position, so the lists must keep the same order.
 */
#include "commands/handlers/ProjectCommands.h"

#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "imaging/FileKinds.h"
#include "imaging/ImageDataCache.h"
#include "state/EditSettings.h"
#include "ui/Dialogs.h"
#include "ui/ProjectCreationDialog.h"
#include "ui/StringEditDialog.h"

#include <QFileDialog>

#include <filesystem>
#include <optional>

namespace lumivant::commands {

namespace {

// The accepted text of a StringEditDialog (UTF-8, possibly empty); none when it was cancelled.
std::optional<std::string> askText(const QString& prompt, const QString& initialText, const QString& title) {
    StringEditDialog dialog(prompt, initialText);
    dialog.setWindowTitle(title);
    dialog.exec();
    // exec() returns however the dialog was closed, so acceptance is asked separately; this keeps
    // a cancelled dialog apart from an accepted empty text.
    if (!dialog.isAccepted()) {
        return std::nullopt;
    }
    return dialog.text().toStdString();
}

// An empty optional makes both callers return before a project is created.
std::optional<std::string> askNewProjectName() {
    ProjectCreationDialog dialog(QStringLiteral("Enter a Name for new Project:"), QStringLiteral("New Project Name"));
    return dialog.projectName();
}

// The selection as catalog entry ids, in selection order; from a project shown, also the project
// entries they came from (parallel).
struct CollectedSelection {
    std::vector<std::string> entryIds;
    // Stays empty when plain files are shown, as they have no project entry to copy an edit from.
    std::vector<std::string> sourceProjectEntryIds;
};

// The selected elements are file paths when plain files are shown and project entry ids when a
// project is. An element that gets no catalog entry id is left out, so the result can be shorter
// than the selection.
CollectedSelection collectSelection(const BrowserServices& s) {
    CollectedSelection collected;
    const bool projectMode = s.model.isProjectMode();
    for (const std::string& element : s.model.selectedItems()) {
        if (!projectMode) {
            if (std::string id = s.catalog.getOrCreateEntryId(element); !id.empty()) {
                collected.entryIds.push_back(std::move(id));
            }
            continue;
        }
        const std::optional<CatalogItem> item = s.catalog.getProjectEntry(element);
        if (!item) {
            continue;
        }
        // Both lists grow only here and together, so an index means the same image in each even
        // after a skipped element.
        if (std::string id = s.catalog.getOrCreateEntryId(item->path); !id.empty()) {
            collected.entryIds.push_back(std::move(id));
            collected.sourceProjectEntryIds.push_back(element);
        }
    }
    return collected;
}

// Adds the collected images; a project shown gives each new entry its source entry's edit.
void addCollected(const BrowserServices& s, const std::string& projectId, const CollectedSelection& collected) {
    const bool projectMode = s.model.isProjectMode();
    // The last argument is false in project mode, where the loop below supplies the edits, and
    // true for plain files, where nothing more is done.
    const std::vector<std::string> newIds = s.catalog.addEntriesToProject(projectId, collected.entryIds, !projectMode);
    if (!projectMode) {
        return;
    }
    // Bounded by both lists: with three sources and two new ids, only the first two edits are
    // looked up. A source without a stored edit leaves its new entry as it was added.
    for (std::size_t i = 0; i < collected.sourceProjectEntryIds.size() && i < newIds.size(); ++i) {
        if (const std::optional<EditSettings> edit = s.catalog.loadProjectEntryEdit(collected.sourceProjectEntryIds[i])) {
            s.catalog.saveProjectEntryEdit(newIds[i], *edit);
        }
    }
}

// Sets the selected project and the projects panel before the single publish, so the panel does
// not appear with the previous project. The saved panel name is set as well, to match the open
// one.
void showProject(const BrowserServices& s, const std::string& projectId) {
    UIState::Browser& browser = s.ui().browser;
    browser.projects.selectedId = projectId;
    browser.panels.function = browser.panels.functionSaved = panels::functionProjects;
    s.store.publish();
}

QString imageFileFilter() {
    QString filter = QStringLiteral("Images (");
    for (const std::string& extension : supportedFileExtensions()) { // raster, then raw
        filter += QStringLiteral("*.%1 ").arg(QString::fromStdString(extension), 0, QLatin1Char(' '));
    }
    // Each extension leaves a trailing space, which trimmed() removes before the bracket closes:
    // jpg and png give "Images (*.jpg *.png)".
    return filter.trimmed() + QStringLiteral(")");
}

} // namespace

// Creates the project without selecting it, unlike addSelectedFilesToNewProject, which shows the
// new one.
void addProject(const BrowserServices& s) {
    const std::optional<std::string> name = askText(QStringLiteral("Enter a name for new project:"),
                                                    QStringLiteral("New project name"), QStringLiteral("Create project"));
    if (!name) {
        return;
    }
    s.catalog.createProject(*name);
    s.store.publish();
}

void deleteSelectedProject(const BrowserServices& s) { deleteProject(s, s.ui().browser.projects.selectedId); }

// The project is looked up first because the question shows its name; an unknown id ends here
// without a question.
void deleteProject(const BrowserServices& s, const std::string& projectId) {
    const std::optional<ProjectInfo> project = s.catalog.getProject(projectId);
    if (!project) {
        return;
    }
    const QString question = QStringLiteral("You are about to delete:\n\n") + QString::fromStdString(project->name) +
                             QStringLiteral("\n\nDelete the project?");
    if (!askConfirmation(question, {}, {})) {
        return;
    }
    s.catalog.deleteProject(projectId);
    s.store.publish();
}

// The present name is the dialog's initial text, so the user can amend it.
void renameProject(const BrowserServices& s, const std::string& projectId) {
    const std::optional<ProjectInfo> project = s.catalog.getProject(projectId);
    if (!project) {
        return;
    }
    const std::optional<std::string> name =
        askText(QStringLiteral("Enter a new name for the project:"), QString::fromStdString(project->name),
                QStringLiteral("Rename project"));
    if (!name) {
        return;
    }
    s.catalog.renameProject(projectId, *name);
    s.store.publish();
}

// Creates a second project with the same catalog entries and gives each new project entry a copy
// of the original's edit. A project named "Trip" is offered as "Trip - cloned".
void duplicateProject(const BrowserServices& s, const std::string& projectId) {
    const std::optional<ProjectInfo> project = s.catalog.getProject(projectId);
    if (!project) {
        return;
    }
    const std::optional<std::string> name =
        askText(QStringLiteral("Enter a name for new project:"),
                QString::fromStdString(project->name) + QStringLiteral(" - cloned"), QStringLiteral("Clone project"));
    if (!name) {
        return;
    }
    const std::string cloneId = s.catalog.createProject(*name);
    const std::vector<CatalogItem> items = s.catalog.listProjectEntries(projectId);
    std::vector<std::string> entryIds;
    for (const CatalogItem& item : items) {
        entryIds.push_back(item.entryId);
    }
    const std::vector<std::string> newIds = s.catalog.addEntriesToProject(cloneId, entryIds, false);
    for (std::size_t i = 0; i < items.size() && i < newIds.size(); ++i) {
        // Skipped inside the loop and not filtered out beforehand, so that i still points to the
        // matching item and new id.
        if (items[i].projectEntryId.empty()) {
            continue;
        }
        if (const std::optional<EditSettings> edit = s.catalog.loadProjectEntryEdit(items[i].projectEntryId)) {
            s.catalog.saveProjectEntryEdit(newIds[i], *edit);
        }
    }
    s.store.publish();
}

// Hands the editor paths and project entry ids as parallel lists, one pair per listed entry. An
// empty project is reported and the editor is not called.
void editProject(const BrowserServices& s, const std::string& projectId) {
    const std::vector<CatalogItem> items = s.catalog.listProjectEntries(projectId);
    if (items.empty()) {
        showErrorDialog(QStringLiteral("Project is empty"));
        return;
    }
    std::vector<std::string> paths, projectEntryIds;
    for (const CatalogItem& item : items) {
        paths.push_back(item.path);
        projectEntryIds.push_back(item.projectEntryId);
    }
    s.openInEditor(paths, projectId, projectEntryIds);
}

void addSelectedFilesToProject(const BrowserServices& s, const std::string& projectId) {
    // Counted before adding, because afterwards a project that was empty can no longer be told
    // from one that already had images. Only a project that was empty gets shown.
    const int countBefore = s.catalog.countProjectEntries(projectId);
    addCollected(s, projectId, collectSelection(s));
    if (countBefore == 0) {
        showProject(s, projectId);
    }
}

void addSelectedFilesToNewProject(const BrowserServices& s) {
    const std::optional<std::string> name = askNewProjectName();
    if (!name) {
        return;
    }
    const std::string projectId = s.catalog.createProject(*name);
    // Must come before showProject: collecting and adding both read the browser's selection and
    // mode, while showProject changes the panel and the selected project.
    addCollected(s, projectId, collectSelection(s));
    showProject(s, projectId);
}

void addFileToProject(const BrowserServices& s, const std::string& projectId, const std::string& path) {
    const int countBefore = s.catalog.countProjectEntries(projectId);
    const std::string entryId = s.catalog.getOrCreateEntryId(path);
    // Without a catalog entry there is nothing to add, so the function leaves before the project
    // is changed or shown.
    if (entryId.empty()) {
        return;
    }
    s.catalog.addEntriesToProject(projectId, {entryId}, true);
    if (countBefore == 0) {
        showProject(s, projectId);
    }
}

void addFileToNewProject(const BrowserServices& s, const std::string& path) {
    const std::optional<std::string> name = askNewProjectName();
    if (!name) {
        return;
    }
    const std::string projectId = s.catalog.createProject(*name);
    // A file that gets no entry id does not undo the project: it has been created by now and is
    // shown, only without the image.
    if (const std::string entryId = s.catalog.getOrCreateEntryId(path); !entryId.empty()) {
        s.catalog.addEntriesToProject(projectId, {entryId}, true);
    }
    showProject(s, projectId);
}

void removeSelectedFilesFromProject(const BrowserServices& s) {
    const std::string& projectId = s.ui().browser.projects.selectedId;
    if (!s.catalog.getProject(projectId)) {
        showErrorDialog(QStringLiteral("No project selected"));
        return;
    }
    // Held as a local copy, so the list passed to the catalog does not depend on the model's
    // selection staying the same.
    const std::vector<std::string> selection = s.model.selectedItems();
    if (selection.empty()) {
        showErrorDialog(QStringLiteral("No files selected"));
        return;
    }
    s.catalog.removeProjectEntries(projectId, selection);
    s.store.publish();
}

void removeFileFromProject(const BrowserServices& s, const std::string& projectEntryId) {
    const std::string& projectId = s.ui().browser.projects.selectedId;
    // Tested before the entry id, so a missing project is reported even when the id is empty; an
    // empty id alone ends silently.
    if (!s.catalog.getProject(projectId)) {
        showErrorDialog(QStringLiteral("Cannot remove file: no project is currently selected"));
        return;
    }
    if (projectEntryId.empty()) {
        return;
    }
    s.catalog.removeProjectEntries(projectId, {projectEntryId});
    s.store.publish();
}

// Replaces a project entry with one for a file the user picks and carries its edit over. Works
// only while a project is shown; each failed lookup and a cancelled file dialog end it before the
// old entry is touched.
void relinkFile(const BrowserServices& s, const std::string& projectEntryId) {
    if (projectEntryId.empty() || !s.model.isProjectMode()) {
        return;
    }
    // Copied and not referenced, because the file dialog below runs its own event loop, in which
    // the selected project could change.
    const std::string projectId = s.ui().browser.projects.selectedId;
    if (!s.catalog.getProject(projectId)) {
        return;
    }
    const std::optional<CatalogItem> item = s.catalog.getProjectEntry(projectEntryId);
    if (!item) {
        return;
    }
    const std::string oldPath = item->path;
    const QString startFolder = QString::fromStdString(std::filesystem::path(oldPath).parent_path().string());
    const std::string newPath =
        QFileDialog::getOpenFileName(s.store.mainWindow, QStringLiteral("Select Image"), startFolder, imageFileFilter())
            .toStdString();
    // A cancelled dialog returns an empty name. Choosing the same file again also stops here, as
    // there is nothing to replace.
    if (newPath.empty() || newPath == oldPath) {
        return;
    }
    const std::string newEntryId = s.catalog.getOrCreateEntryId(newPath);
    if (newEntryId.empty()) {
        return;
    }
    // The new entry with the edit first: when the add fails, the old entry and its edit stay.
    const std::optional<EditSettings> edit = s.catalog.loadProjectEntryEdit(projectEntryId);
    const std::vector<std::string> newIds = s.catalog.addEntriesToProject(projectId, {newEntryId}, false);
    if (newIds.empty()) {
        return;
    }
    if (edit) {
        s.catalog.saveProjectEntryEdit(newIds.front(), *edit);
    }
    // By now the new entry exists and holds the edit if there was one, so the old entry is no
    // longer needed.
    s.catalog.removeProjectEntries(projectId, {projectEntryId});
    // Drops what was cached under the old path, which this entry no longer uses, before the
    // publish.
    ImageDataCache::instance().remove(oldPath);
    s.store.publish();
}

} // namespace lumivant::commands
