#pragma once
// The handlers of the browser's commands: panels and status bar, favourite and hidden folders,
// selection, the rating filter, grid options, opening images in the editor and the variants,
// ratings, clearing stored edits, and copying and pasting edits through the editing session's edit
// clipboard. GUI thread, synchronous; the dialogs they show are modal.
//
// Each handler acts on the services it is given; the application's are BrowserServices::application().
// Whether the browser lists a project is the browser model's to say (isProjectMode): its items are
// then project entry ids, otherwise image paths.
#include <functional>
#include <string>
#include <vector>

namespace lumivant {

class BrowserModel;
class CatalogRepository;
class EditorSession;
class UIStateStore;
struct UIState;

namespace commands {

struct BrowserServices {
    UIStateStore& store;
    BrowserModel& model;
    const CatalogRepository& catalog;
    EditorSession& session;
    std::function<void()> refreshCommandStates; // the command manager's refresh; may be empty
    // Opens images as editor documents (paths, project id, project entry ids parallel to the paths).
    std::function<void(const std::vector<std::string>&, const std::string&, const std::vector<std::string>&)>
        openImages;

    static BrowserServices application();
    UIState& ui() const;
    // Switches to the editor workspace, then opens the images.
    void openInEditor(const std::vector<std::string>& paths, const std::string& projectId,
                      const std::vector<std::string>& projectEntryIds) const;
};

// Panels and status bar; each publishes once.
void toggleBrowserLeftPanel(const BrowserServices& s); // also the maximize switch
void showBrowserFoldersPanel(const BrowserServices& s);
void showBrowserProjectsPanel(const BrowserServices& s);
void hideBrowserLeftPanel(const BrowserServices& s);
void showBrowserStatusBar(const BrowserServices& s);
void hideBrowserStatusBar(const BrowserServices& s);
void switchBrowserStatusBar(const BrowserServices& s);

// Favourites act on the given folder, or on the current one when it is empty (the folder-tree and
// favourite menus pass their row's folder).
void addDirToFavorites(const BrowserServices& s, const std::string& folder = {});
void removeDirFromFavorites(const BrowserServices& s, const std::string& folder = {});
bool isFavoriteDirectory(const UIState& ui, const std::string& folder);
void switchShowHiddenFolders(const BrowserServices& s);

// Selection, rating filter, grid.
void selectAll(const BrowserServices& s);
void invertSelection(const BrowserServices& s);
void refreshBrowserImages(const BrowserServices& s);
void toggleRatingFilter(const BrowserServices& s, int index); // 0: images without a rating
void setSquareGrid(const BrowserServices& s);
void setProportionalGrid(const BrowserServices& s);
void switchShowDescription(const BrowserServices& s);

// Opening images in the editor: each switches to the editor workspace, then opens the images.
// The selection, with the "Info" box when it is empty; a single missing image is refused.
void openSelectionInEditor(const BrowserServices& s);
// One image (a path, also in project mode, where it opens as the shown project's entry).
void openFileInEditor(const BrowserServices& s, const std::string& path);
// Files dropped on the window or named on the command line; only from the browser workspace. The
// browser shows the first file's folder with the files in it selected.
void openFilesInEditor(const BrowserServices& s, const std::vector<std::string>& paths);
// Shows the image in its folder, selected; the workspace stays.
void revealInBrowser(const BrowserServices& s, const std::string& path);
// The image becomes the variants' image and the variants workspace is shown.
void showVariants(const BrowserServices& s, const std::string& path);

// Ratings 0 (none) to 5 go to the images' catalog entries (made when missing), also in project
// mode; an empty path rates the selection. Each path is told changed, also when its rating could
// not be stored (logged), so that what shows it reads the stored rating again.
void setRating(const BrowserServices& s, int rating, const std::string& path);
// Clears the stored edit of the item, or of every selected item when it is empty.
void clearEdits(const BrowserServices& s, const std::string& item);

// The edit clipboard. A copy that loads no edit leaves the clipboard as it was; a paste with an
// empty clipboard does nothing.
void copySelectionEdit(const BrowserServices& s);
void copyItemEdit(const BrowserServices& s, const std::string& path);
void pasteEditToSelection(const BrowserServices& s);
void pasteEditToItem(const BrowserServices& s, const std::string& path);

} // namespace commands
} // namespace lumivant
