/*
 * Carries out the browser's commands by changing shared UI state, the browser model, the stored
 * catalog and the editing session, all reached through the BrowserServices passed to each handler.
 * Panel, status bar and favourite handlers write the UI state and then publish it, while grid and
 * selection handlers work through the model's own calls. Handlers that touch images first settle
 * what an item is: in project mode the selection holds project entry ids, otherwise image paths,
 * and helpers translate between the two. Opening handlers gather paths, with matching entry ids
 * for a project, and end in openInEditor, which changes workspace before it loads anything.
 */
#include "commands/handlers/BrowserCommands.h"

#include "app/Log.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "catalog/FsUtil.h"
#include "commands/CommandManager.h"
#include "session/EditorSession.h"
#include "ui/Dialogs.h"

#include <QMessageBox>

#include <algorithm>
#include <optional>
#include <vector>

namespace lumivant::commands {

namespace {

constexpr const char* kLogTag = "[Browser]";
constexpr const char* kNothingToEdit = "No images where selected, nothing to edit";
constexpr const char* kImageMissing = "The image file does not exist. It can be moved or deleted.";

// Used by the grid options, which reach the view through the model's notification and not through
// a publish. The refresh function is tested first because calling an empty std::function throws.
void refreshGrid(const BrowserServices& s) {
    s.model.notifyFoldersChanged(true);
    if (s.refreshCommandStates) {
        s.refreshCommandStates();
    }
}

// The project entry id of the shown project whose image is the path; empty when there is none.
std::string shownProjectEntryOf(const BrowserServices& s, const std::string& path) {
    // A linear search in which the first match wins: if the project lists one image twice, the
    // earlier entry is used. Entries without an id are passed over, so an empty result can only
    // mean that nothing was found.
    for (const CatalogItem& item : s.catalog.listProjectEntries(s.ui().browser.projects.selectedId)) {
        if (item.path == path && !item.projectEntryId.empty()) {
            return item.projectEntryId;
        }
    }
    return {};
}

// The stored edit of a browser item: a project entry's in project mode, else the path's entry's.
std::optional<EditSettings> loadSelectionItemEdit(const BrowserServices& s, const std::string& item) {
    // The item goes to the catalog unchanged, so it must already be an entry id in project mode. A
    // path that has no catalog entry yields no edit.
    if (s.model.isProjectMode()) {
        return s.catalog.loadProjectEntryEdit(item);
    }
    const std::optional<CatalogEntry> entry = s.catalog.findEntryByPath(item);
    return entry ? s.catalog.loadEntryEdit(entry->entryId) : std::nullopt;
}

// The stored edit of a context image (always a path); in project mode its shown project's entry's.
std::optional<EditSettings> loadItemEdit(const BrowserServices& s, const std::string& path) {
    // A path can't be passed on as it is in project mode, because loadSelectionItemEdit would take
    // it for an entry id. It is looked up in the shown project first.
    if (s.model.isProjectMode()) {
        const std::string projectEntryId = shownProjectEntryOf(s, path);
        return projectEntryId.empty() ? std::nullopt : s.catalog.loadProjectEntryEdit(projectEntryId);
    }
    return loadSelectionItemEdit(s, path);
}

void copyToClipboard(const BrowserServices& s, const std::optional<EditSettings>& edit) {
    if (edit) {
        s.session.copyEditSettings(*edit);
    }
}

// An empty path arrives here when a selected project entry has no known image, and is skipped
// without logging. For other paths the catalog entry is obtained first; the || stops before
// setRating when there is no id.
void rateImage(const BrowserServices& s, int rating, const std::string& path) {
    if (path.empty()) {
        return;
    }
    const std::string entryId = s.catalog.getOrCreateEntryId(path); // empty: no catalog, or not made
    if (entryId.empty() || !s.catalog.setRating(entryId, rating)) {
        log(levels::error, kLogTag, "Rating not stored:", path);
    }
    // Also after a failure: the stars pressed show the clicked rating until told to read it again.
    s.model.notifyRatingChanged(path);
}

// The browser shows the folder of the images in the folders panel.
void showFolder(const BrowserServices& s, const std::string& folder) {
    s.ui().browser.panels.function = panels::functionFolders;
    s.ui().browser.directory.current = folder;
}

} // namespace

// The result holds references to the application's single instances, so building one copies no
// state and every copy of it acts on the same objects. The two functions capture nothing and look
// up their instance only when they are called.
BrowserServices BrowserServices::application() {
    return BrowserServices{UIStateStore::instance(),
                           BrowserModel::instance(),
                           CatalogRepository::instance(),
                           EditorSession::instance(),
                           [] { CommandManager::instance().updateCommandStates(); },
                           [](const std::vector<std::string>& paths, const std::string& projectId,
                              const std::vector<std::string>& projectEntryIds) {
                               EditorSession::instance().openImages(paths, projectId, projectEntryIds);
                           }};
}

UIState& BrowserServices::ui() const { return store.state(); }

// The workspace changes even when openImages is empty. Where entry ids are given, the id at an
// index must belong to the path at the same index.
void BrowserServices::openInEditor(const std::vector<std::string>& paths, const std::string& projectId,
                                   const std::vector<std::string>& projectEntryIds) const {
    store.switchToEditor();
    if (openImages) {
        openImages(paths, projectId, projectEntryIds);
    }
}

// The first call stores the open panel's name and clears it, the next puts it back: with the
// folders panel open, function goes from functionFolders to empty and then to functionFolders
// again. An empty function is what marks the panel as hidden.
void toggleBrowserLeftPanel(const BrowserServices& s) {
    UIState::Browser::Panels& panels = s.ui().browser.panels;
    if (!panels.function.empty()) {
        panels.functionSaved = panels.function;
        panels.function.clear();
    } else {
        panels.function = panels.functionSaved;
    }
    s.store.publish();
}

void showBrowserFoldersPanel(const BrowserServices& s) {
    // Both fields are set so that hiding the panel afterwards and toggling it brings back this one
    // and not an earlier choice.
    s.ui().browser.panels.function = s.ui().browser.panels.functionSaved = panels::functionFolders;
    s.store.publish();
}

void showBrowserProjectsPanel(const BrowserServices& s) {
    s.ui().browser.panels.function = s.ui().browser.panels.functionSaved = panels::functionProjects;
    s.store.publish();
}

// Leaves functionSaved alone, so a later toggle restores the panel last stored there.
void hideBrowserLeftPanel(const BrowserServices& s) {
    s.ui().browser.panels.function.clear();
    s.store.publish();
}

void showBrowserStatusBar(const BrowserServices& s) {
    s.ui().browser.panels.statusBar = true;
    s.store.publish();
}

void hideBrowserStatusBar(const BrowserServices& s) {
    s.ui().browser.panels.statusBar = false;
    s.store.publish();
}

void switchBrowserStatusBar(const BrowserServices& s) {
    s.ui().browser.panels.statusBar = !s.ui().browser.panels.statusBar;
    s.store.publish();
}

void addDirToFavorites(const BrowserServices& s, const std::string& folder) {
    UIState::Browser& browser = s.ui().browser;
    if (browser.directory.foldersMode != folder_modes::all) {
        log(levels::error, kLogTag, "Cannot add directory to favorites: not in all folders mode");
        return;
    }
    // No test for a repeat: the callers offer this only for a folder that is not a favourite.
    browser.directory.favorites.push_back(folder.empty() ? browser.directory.current : folder);
    // Set before the publish, so that whoever is told of the new state already finds the flag
    // raised.
    browser.favoritesChanged = true;
    s.store.publish();
}

void removeDirFromFavorites(const BrowserServices& s, const std::string& folder) {
    UIState::Browser& browser = s.ui().browser;
    std::vector<std::string>& favorites = browser.directory.favorites;
    const std::string& target = folder.empty() ? browser.directory.current : folder;
    const auto found = std::find(favorites.begin(), favorites.end(), target);
    // A folder that is not a favourite changes nothing, and neither the flag nor a publish
    // follows. Otherwise one call erases one occurrence, the first.
    if (found == favorites.end()) {
        return;
    }
    favorites.erase(found);
    browser.favoritesChanged = true;
    s.store.publish();
}

bool isFavoriteDirectory(const UIState& ui, const std::string& folder) {
    const std::vector<std::string>& favorites = ui.browser.directory.favorites;
    return std::find(favorites.begin(), favorites.end(), folder) != favorites.end();
}

void switchShowHiddenFolders(const BrowserServices& s) {
    s.ui().browser.directory.hiddenFolders = !s.ui().browser.directory.hiddenFolders;
    s.model.notifyFoldersChanged(true);
}

void selectAll(const BrowserServices& s) { s.model.selectAll(); }

void invertSelection(const BrowserServices& s) { s.model.invertSelection(); }

void refreshBrowserImages(const BrowserServices& s) { s.model.notifyFoldersChanged(false); }

void toggleRatingFilter(const BrowserServices& s, int index) {
    // The range is tested before the cast below, since -1 turned into std::size_t would be a huge
    // index. The valid values 0 to 5 match six flags, with 0 for images without a rating.
    if (index < 0 || index > 5) {
        return;
    }
    // A reference, so the flip lands in the UI state itself: index 3 inverts showRating[3] and
    // leaves the other five as they are. The flip comes before both notifications, which would
    // otherwise announce the old filter.
    bool& flag = s.ui().browser.filter.showRating[static_cast<std::size_t>(index)];
    flag = !flag;
    s.store.publish();
    s.model.notifyFoldersChanged(false);
}

void setSquareGrid(const BrowserServices& s) {
    s.ui().browser.grid.square = true;
    refreshGrid(s);
}

void setProportionalGrid(const BrowserServices& s) {
    s.ui().browser.grid.square = false;
    refreshGrid(s);
}

void switchShowDescription(const BrowserServices& s) {
    s.ui().browser.grid.showInfo = !s.ui().browser.grid.showInfo;
    refreshGrid(s);
}

void openSelectionInEditor(const BrowserServices& s) {
    const std::vector<std::string> selection = s.model.selectedItems();
    if (selection.empty()) {
        QMessageBox box;
        box.setWindowTitle("Info");
        box.setText(kNothingToEdit);
        box.setIcon(QMessageBox::Information);
        box.addButton("I understand", QMessageBox::AcceptRole);
        box.exec();
        return;
    }
    std::string projectId;
    std::vector<std::string> paths, projectEntryIds;
    if (s.model.isProjectMode()) {
        projectId = s.ui().browser.projects.selectedId;
        // Path and id are added together or not at all, which keeps the two lists parallel. For
        // entries e1, e2, e3 where e2 has no path, the lists become the paths of e1 and e3, and
        // the ids e1 and e3.
        for (const std::string& entryId : selection) {
            const std::string path = s.model.projectEntryPath(entryId);
            if (!path.empty()) {
                paths.push_back(path);
                projectEntryIds.push_back(entryId);
            }
        }
    } else {
        // Outside project mode the items are the paths already, and the project id and entry ids
        // stay empty.
        paths = selection;
    }
    // Reached with a selection whose entries all lacked a path; nothing opens and the workspace
    // stays.
    if (paths.empty()) {
        return;
    }
    // Only a single image is tested: with several, the editor reports each missing one.
    if (paths.size() == 1 && !fsutil::exists(paths.front())) {
        showMessageDialog(kImageMissing);
        return;
    }
    s.openInEditor(paths, projectId, projectEntryIds);
}

void openFileInEditor(const BrowserServices& s, const std::string& path) {
    if (path.empty()) {
        showMessageDialog(kNothingToEdit);
        return;
    }
    if (!fsutil::exists(path)) {
        showMessageDialog(kImageMissing);
        return;
    }
    std::string projectId;
    std::vector<std::string> projectEntryIds;
    if (s.model.isProjectMode()) {
        projectId = s.ui().browser.projects.selectedId;
        // The path is turned into its entry in the shown project. The list then holds one id,
        // parallel to the single path, or none when the project has no entry for it.
        if (std::string entryId = shownProjectEntryOf(s, path); !entryId.empty()) {
            projectEntryIds.push_back(std::move(entryId));
        }
    }
    s.openInEditor({path}, projectId, projectEntryIds);
}

void openFilesInEditor(const BrowserServices& s, const std::vector<std::string>& paths) {
    if (paths.empty() || !s.store.isBrowserWorkspace()) {
        return;
    }
    // The first file alone decides the folder. Given a/1.jpg, b/2.jpg and a/3.jpg, the browser
    // goes to a with 1.jpg and 3.jpg selected, while all three open in the editor.
    const std::string folder = fsutil::parentDirectory(paths.front());
    showFolder(s, folder);
    std::vector<std::string> inFolder;
    std::copy_if(paths.begin(), paths.end(), std::back_inserter(inFolder),
                 [&folder](const std::string& path) { return fsutil::parentDirectory(path) == folder; });
    s.model.setSelection(inFolder);
    // The files open as plain images, with no project id, even if a project was listed when they
    // arrived.
    s.openInEditor(paths, "", {});
}

void revealInBrowser(const BrowserServices& s, const std::string& path) {
    const std::string folder = fsutil::parentDirectory(path);
    // Without a parent folder there is nothing to show, so the panels and the selection are left
    // untouched.
    if (folder.empty()) {
        return;
    }
    showFolder(s, folder);
    // Also makes folders the panel that toggleBrowserLeftPanel restores, so a hide and toggle
    // after the reveal doesn't lead back to the projects.
    s.ui().browser.panels.functionSaved = panels::functionFolders;
    s.model.setSelection({path});
}

void showVariants(const BrowserServices& s, const std::string& path) {
    // The image is set before the switch so that the variants workspace has it from the moment it
    // is shown.
    s.model.setVariantsImagePath(path);
    s.store.switchToVariants();
}

void setRating(const BrowserServices& s, int rating, const std::string& path) {
    if (!path.empty()) {
        rateImage(s, rating, path);
    } else {
        const std::vector<std::string> selection = s.model.selectedItems();
        // Ratings belong to catalog entries found by path, so selected project entries are
        // translated to their image paths first. A path given by the caller needs no translation
        // in either mode.
        const bool projectMode = s.model.isProjectMode();
        for (const std::string& item : selection) {
            rateImage(s, rating, projectMode ? s.model.projectEntryPath(item) : item);
        }
    }
    // Done once after the loop, not per image. The counts are updated before the notification so
    // that listeners read the new ones.
    s.model.updateStatistics();
    s.model.notifyStatisticsChanged();
}

void clearEdits(const BrowserServices& s, const std::string& item) {
    // A given item becomes a list of one, so both cases share the loop. In project mode it must be
    // a project entry id, since it goes straight to clearProjectEntryEdit.
    const std::vector<std::string> items = item.empty() ? s.model.selectedItems() : std::vector{item};
    for (const std::string& element : items) {
        if (s.model.isProjectMode()) {
            s.catalog.clearProjectEntryEdit(element);
        } else if (const std::optional<CatalogEntry> entry = s.catalog.findEntryByPath(element)) {
            s.catalog.clearEntryEdit(entry->entryId);
        }
    }
    s.model.notifyItemChanged(item);
}

// With several images selected, the first in the model's order supplies the edit; the others are
// not consulted.
void copySelectionEdit(const BrowserServices& s) {
    const std::vector<std::string>& selection = s.model.selectedItems();
    if (!selection.empty()) {
        copyToClipboard(s, loadSelectionItemEdit(s, selection.front()));
    }
}

void copyItemEdit(const BrowserServices& s, const std::string& path) { copyToClipboard(s, loadItemEdit(s, path)); }

void pasteEditToSelection(const BrowserServices& s) {
    if (!s.session.hasCopiedEdits()) {
        return;
    }
    // Read once before the loop, so each selected image receives the same settings.
    const EditSettings edit = s.session.copiedEdit();
    const std::vector<std::string> selection = s.model.selectedItems();
    for (const std::string& element : selection) {
        if (s.model.isProjectMode()) {
            s.catalog.saveProjectEntryEdit(element, edit);
        } else {
            const std::string entryId = s.catalog.getOrCreateEntryId(element);
            if (entryId.empty()) {
                // An image for which no catalog entry can be had is passed over without a change
                // notification, and the loop goes on with the rest.
                continue;
            }
            s.catalog.saveEntryEdit(entryId, edit);
        }
        s.model.notifyItemChanged(element);
    }
}

void pasteEditToItem(const BrowserServices& s, const std::string& path) {
    if (!s.session.hasCopiedEdits()) {
        return;
    }
    const EditSettings edit = s.session.copiedEdit();
    if (s.model.isProjectMode()) {
        const std::string projectEntryId = shownProjectEntryOf(s, path);
        if (!projectEntryId.empty()) {
            s.catalog.saveProjectEntryEdit(projectEntryId, edit);
            // The model is told the entry id, not the path, because ids are its items while a
            // project is listed.
            s.model.notifyItemChanged(projectEntryId);
        }
        // Ends project mode here even when no entry was found, so that the paste can't fall
        // through and be stored on the path's own catalog entry.
        return;
    }
    const std::string entryId = s.catalog.getOrCreateEntryId(path);
    if (!entryId.empty()) {
        s.catalog.saveEntryEdit(entryId, edit);
        s.model.notifyItemChanged(path);
    }
}

} // namespace lumivant::commands
