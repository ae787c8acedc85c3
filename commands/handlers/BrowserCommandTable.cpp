/*
 * Fills a command map with the browser's commands and the navigation keys of the browser and the
 * fullscreen preview. Rows are gathered first and reach the map in one step at the end. Predicates
 * take no arguments: they read the application's state when called and know workspace and
 * selection, but not what a menu was opened on, which reaches the action in CommandArgs. Apart
 * from the exports, actions fetch the BrowserServices at each run and pass them to a handler. Rows
 * that share a hotkey have predicates that exclude each other, and have to keep it so.
 */
#include "commands/handlers/BrowserCommandTable.h"

#include "app/UIStateStore.h"
#include "commands/handlers/HandlerState.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "commands/CommandKeys.h"
#include "commands/handlers/BatchExportCommands.h"
#include "commands/handlers/BrowserCommands.h"
#include "commands/handlers/CommandRows.h"
#include "commands/handlers/ProjectCommands.h"
#include "session/EditorSession.h"

#include <QtCore/qnamespace.h>

#include <array>

namespace lumivant::commands {

namespace {

using Mod = HotkeyModifier;

// The predicates of the rows, over the application's state.
bool inBrowser() { return ui().workspace == workspaces::browser; }
// The workspace is a single value, so this and inBrowser() do not hold together. The plain arrow
// keys are bound once for each of the two workspaces and rely on that.
bool inFullscreenPreview() { return ui().workspace == workspaces::fullscreenPreview; }
bool inBrowserOrFullscreenPreview() { return inBrowser() || inFullscreenPreview(); }
// Checked from the window's first showing on: a browser not built yet has nothing selected.
bool inBrowserWithSelection() {
    const BrowserModel* model = BrowserModel::built();
    return inBrowser() && model != nullptr && !model->selectedItems().empty();
}
// Any mode other than favorites counts as all folders. Inside the browser exactly one of this and
// browsingAllFolders() holds, outside it neither, which keeps the rows for adding and removing a
// favorite from being enabled together.
bool browsingFavorites() { return inBrowser() && ui().browser.directory.foldersMode == folder_modes::favorites; }
bool browsingAllFolders() { return inBrowser() && ui().browser.directory.foldersMode != folder_modes::favorites; }
// Not the plain opposite of panelNotShown(): both need the browser workspace, so elsewhere both
// are false and neither the show row nor the hide row of a panel is enabled.
bool panelShown(const char* function) { return inBrowser() && ui().browser.panels.function == function; }
bool panelNotShown(const char* function) { return inBrowser() && ui().browser.panels.function != function; }
bool squareGridShown() { return inBrowser() && ui().browser.grid.square; }
bool proportionalGridShown() { return inBrowser() && !ui().browser.grid.square; }
bool browserStatusBarShown() { return inBrowser() && ui().browser.panels.statusBar; }
bool browserStatusBarHidden() { return inBrowser() && !ui().browser.panels.statusBar; }
// Exactly one selected image with a stored edit: its catalog entry's, or in project mode (where the
// item is a project entry id) the project entry's, the edit the copy takes.
bool singleEditedImageSelected() {
    if (!inBrowser()) {
        return false;
    }
    const BrowserModel* model = BrowserModel::built();
    // The null test has to come first. A size other than 1 rules out both an empty and a multiple
    // selection, so front() below has an element to return.
    if (model == nullptr || model->selectedItems().size() != 1) {
        return false;
    }
    const std::vector<std::string>& selection = model->selectedItems();
    const CatalogRepository& catalog = CatalogRepository::instance();
    if (model->isProjectMode()) {
        return catalog.projectEntryHasEdit(selection.front());
    }
    // Outside project mode the item is a path, so its catalog entry has to be found first. An
    // image without one gives false before any entry id is read.
    const std::optional<CatalogEntry> entry = catalog.findEntryByPath(selection.front());
    return entry && catalog.entryHasEdit(entry->entryId);
}
// Pasting needs a target as well as a source. The selection is tested first, so outside the
// browser the session is not asked.
bool copiedEditsForSelection() { return inBrowserWithSelection() && EditorSession::instance().hasCopiedEdits(); }

// An absent argument becomes an empty string, which a handler cannot tell from one given empty.
// These readers are plain functions because runWith() takes a function pointer.
std::string entryOf(const CommandArgs& args) { return args.entry.value_or(""); }
std::string projectOf(const CommandArgs& args) { return args.project.value_or(""); }

// A row that runs a handler with one of its arguments.
template <typename Handler>
std::function<void(const CommandArgs&)> runWith(Handler handler, std::string (*argument)(const CommandArgs&)) {
    // Services and argument are read when the command runs, not while the table is built. Both
    // captures are copies, as the returned function outlives this call. With projectOf and
    // args.project "p1", the handler is called with the services and "p1".
    return [handler, argument](const CommandArgs& args) { handler(BrowserServices::application(), argument(args)); };
}

// A row that runs a handler over the application's services.
template <typename Handler> std::function<void(const CommandArgs&)> run(Handler handler) {
    // The command's arguments are dropped, so an item or project passed by a menu has no effect on
    // these rows. A command that must act on the clicked element needs runWith() or a lambda of
    // its own.
    return [handler](const CommandArgs&) { handler(BrowserServices::application()); };
}

// The index is the number of stars. Slot 0 only keeps the index equal to the rating: the loops
// below title the reset row themselves.
constexpr std::array<const char*, 6> kStars{"", "★", "★★", "★★★", "★★★★", "★★★★★"};

// A navigation-key row: no action; its receivers hear act(). Added enabled from the start.
CommandInfo keyRow(const char* key, Hotkey hotkey, bool (*isEnabled)()) {
    // Title and action keep their defaults. The predicate is a bare function pointer, so it cannot
    // carry captured state.
    return CommandInfo{.key = key, .ignoreInLineEdit = true, .hotkey = hotkey, .isEnabled = isEnabled};
}

} // namespace

// Row numbers in the comments below count from 1 in the order of the calls: Left Panel is 1 and
// Relink Image is 20. A row inserted before those shifts their numbers.
void addBrowserCommandsTo(CommandMap& map) {
    namespace b = ck::browser;
    CommandRows rows;
    // The parameter has a named type so that a call can pass just a braced list. Its designated
    // initializers must follow the order in which CommandInfo declares its fields; a field left
    // out keeps its default.
    const auto row = [&rows](CommandInfo info) { rows.add(std::move(info)); };
    row({.key = b::view::FunctionPanel,
         .title = "Left Panel",
         .tooltip = "Show/Hide Left Panel",
         .isEnabled = inBrowser,
         .action = run(toggleBrowserLeftPanel)});
    row({.key = b::grid::SelectAll,
         .ignoreInLineEdit = true,
         .title = "Select All",
         .tooltip = "Select All",
         .hotkey = Hotkey({Mod::Ctrl}, Qt::Key_A),
         .isEnabled = inBrowser,
         .action = run(selectAll)});
    row({.key = b::grid::InvertSelection,
         .title = "Invert Selection",
         .tooltip = "Invert Selection",
         .isEnabled = inBrowser,
         .action = run(invertSelection)});
    row({.key = b::grid::RefreshBrowserImages,
         .title = "Refresh",
         .tooltip = "Refresh",
         .hideWhenDisabled = true,
         .hotkey = Hotkey({Mod::Ctrl}, Qt::Key_R),
         .isEnabled = inBrowser,
         .action = run(refreshBrowserImages)});
    row({.key = b::catalog::AddProject,
         .title = "Add Project",
         .tooltip = "Add Project",
         .isEnabled = inBrowser,
         .action = run(addProject)});
    // Takes no argument, so the handler finds the project from the browser's state. The contextual
    // row below takes it from args.project instead, and so can act on a project other than the
    // selected one.
    row({.key = b::catalog::DeleteProject_Selected,
         .title = "Delete Project",
         .tooltip = "Delete Project",
         .isEnabled = inBrowser,
         .action = run(deleteSelectedProject)});
    row({.key = b::catalog::DeleteProject_Contextual,
         .title = "Delete",
         .tooltip = "Delete",
         .isEnabled = inBrowser,
         .action = runWith(deleteProject, projectOf)});
    row({.key = b::catalog::DuplicateProject_Contextual,
         .title = "Clone",
         .tooltip = "Clone",
         .isEnabled = inBrowser,
         .action = runWith(duplicateProject, projectOf)});
    // The folder has to arrive as the item, because the directory of a menu's context is not
    // passed on to a command's arguments.
    row({.key = b::tools::AddDirToFavorites,
         .title = "Add to Favorites",
         .tooltip = "Add to Favorites",
         .isEnabled = browsingAllFolders,
         .action = [](const CommandArgs& args) { addDirToFavorites(BrowserServices::application(), itemOf(args)); }});
    row({.key = b::tools::RemoveDirFromFavorites,
         .title = "Remove from Favorites",
         .tooltip = "Remove from Favorites",
         .isEnabled = browsingFavorites,
         .action = [](const CommandArgs& args) {
             removeDirFromFavorites(BrowserServices::application(), itemOf(args));
         }});
    row({.key = b::tools::EditProject,
         .title = "Edit Project",
         .tooltip = "Edit Project",
         .isEnabled = inBrowser,
         .action = runWith(editProject, projectOf)});
    // No predicate: disabled for good, run by the folder tree's menu entry all the same.
    row({.key = b::tools::SwitchShowHiddenFolders,
         .title = "Show Hidden Folders",
         .tooltip = "Show Hidden Folders",
         .action = run(switchShowHiddenFolders)});
    row({.key = b::catalog::RenameProject_Contextual,
         .title = "Rename",
         .tooltip = "Rename",
         .isEnabled = inBrowser,
         .action = runWith(renameProject, projectOf)});
    // The project comes from the arguments and the images from the selection, so the predicate
    // asks for a selection and only the project id is handed on.
    row({.key = b::catalog::Add_SelectedFiles_To_ContextProject,
         .tooltip = "Add Selected Siles to Project",
         .feedbackText = "Image(s) added to Project",
         .isEnabled = inBrowserWithSelection,
         .action = runWith(addSelectedFilesToProject, projectOf)});
    // The count is not known while the table is built, so the title is stored with its %1
    // placeholder.
    row({.key = b::catalog::Add_SelectedFiles_To_NewProject,
         .title = "Add %1 Images to New Project",
         .isEnabled = inBrowserWithSelection,
         .action = run(addSelectedFilesToNewProject)});
    // Works on the one image named by the arguments, whatever is selected, so being in the browser
    // is enough. It needs both a project and an item, one more than runWith() can pass.
    row({.key = b::catalog::Add_ContextFile_To_ContextProject,
         .tooltip = "Project Name",
         .feedbackText = "Image(s) added to Project",
         .isEnabled = inBrowser,
         .action = [](const CommandArgs& args) {
             addFileToProject(BrowserServices::application(), projectOf(args), itemOf(args));
         }});
    row({.key = b::catalog::Add_ContextFile_To_NewProject,
         .title = "Add to New Project",
         .isEnabled = inBrowser,
         .action = runWith(addFileToNewProject, itemOf)});
    // Rows 18 to 20 have no predicate: their menu entries decide when they are offered.
    row({.key = b::catalog::Remove_SelectedFiles_FromProject,
         .title = "Remove %1 Images from Project",
         .action = run(removeSelectedFilesFromProject)});
    // Passes the project entry id and not the image path, since a path alone would not say which
    // project's entry is meant.
    row({.key = b::catalog::Remove_ContextFiles_FromProject,
         .title = "Remove from Project",
         .action = runWith(removeFileFromProject, entryOf)});
    row({.key = b::catalog::Relink_ContextFile, .title = "Relink Image", .action = runWith(relinkFile, entryOf)});
    // Has no action, so the table itself runs nothing for it; as with the navigation keys, the
    // effect is up to its receivers.
    row({.key = b::grid::ShowEditHistory, .tooltip = "Show/Hide Edits", .isEnabled = inBrowser});
    // Names no item, so the command needs a selection to work on. The contextual row below passes
    // the clicked item to the same handler and asks only for the browser.
    row({.key = b::grid::ClearEditHistory,
         .title = "Clear Edits for %1 Images",
         .isEnabled = inBrowserWithSelection,
         .action = [](const CommandArgs&) { clearEdits(BrowserServices::application(), ""); }});
    row({.key = b::grid::ClearEditHistory_Ctx,
         .title = "Clear Edits",
         .feedbackText = "Edits cleared",
         .isEnabled = inBrowser,
         .action = [](const CommandArgs& args) {
             // In project mode the context's project entry is the item to clear.
             const BrowserServices s = BrowserServices::application();
             // In project mode an absent args.entry turns into the empty item that the selection
             // row above passes, so a menu offering this row there has to supply the entry.
             clearEdits(s, s.model.isProjectMode() ? args.entry.value_or("") : itemOf(args));
         }});
    row({.key = b::grid::Edit,
         .title = "Edit",
         .tooltip = "Edit",
         .isEnabled = inBrowserWithSelection,
         .action = run(openSelectionInEditor)});
    // Opens the file named by the item, selected or not. The row above ignores its arguments and
    // therefore needs a selection.
    row({.key = b::grid::Edit_Contextual,
         .title = "Edit",
         .tooltip = "Edit",
         .isEnabled = inBrowser,
         .action = runWith(openFileInEditor, itemOf)});
    row({.key = b::grid::Variants_Contextual,
         .title = "Variants",
         .tooltip = "Variants",
         .isEnabled = inBrowser,
         .action = runWith(showVariants, itemOf)});
    // The predicate tests for the other layout: this command is enabled only while the
    // proportional grid is shown, and the next one only while the square grid is. In the browser
    // exactly one of the two is enabled.
    row({.key = b::grid::SetSquareGrid,
         .title = "Square Grid",
         .hideWhenDisabled = true,
         .isEnabled = proportionalGridShown,
         .action = run(setSquareGrid)});
    row({.key = b::grid::SetProportionalGrid,
         .title = "Proportional Grid",
         .hideWhenDisabled = true,
         .isEnabled = squareGridShown,
         .action = run(setProportionalGrid)});
    row({.key = b::grid::ShowDescription,
         .title = "Show Thumbnail Info",
         .isEnabled = inBrowser,
         .action = run(switchShowDescription)});
    // The reset key stands at index 0 and the others at their rating, so n picks the key, the
    // stars and the digit alike. The filter keys below need the same order.
    const std::array<const char*, 6> setRatingKeys{b::grid::ResetRating, b::grid::SetRating_1, b::grid::SetRating_2,
                                                   b::grid::SetRating_3, b::grid::SetRating_4, b::grid::SetRating_5};
    const std::array<const char*, 6> filterKeys{b::grid::FilterRatingReset, b::grid::FilterRating_1,
                                                b::grid::FilterRating_2,    b::grid::FilterRating_3,
                                                b::grid::FilterRating_4,    b::grid::FilterRating_5};
    // Qt numbers the digit keys consecutively, so 3 gives Qt::Key_3. This holds for 0 to 9 only.
    const auto digit = [](int n) { return Qt::Key_0 + n; };
    // Ratings 1 to 5 then the reset; the item, when a menu gives one, is the image to rate.
    for (int n : {1, 2, 3, 4, 5, 0}) {
        // For n = 3 the row has the key SetRating_3, three stars as its title and Ctrl+3; for n =
        // 0 it has ResetRating, "Reset Rating" and Ctrl+0. The action captures n by value, because
        // the loop variable is gone when the command runs.
        row({.key = setRatingKeys[n],
             .title = n ? kStars[n] : "Reset Rating",
             .hotkey = Hotkey({Mod::Ctrl}, digit(n)),
             .isEnabled = inBrowserOrFullscreenPreview,
             .action = [n](const CommandArgs& args) { setRating(BrowserServices::application(), n, itemOf(args)); }});
    }
    for (int n : {1, 2, 3, 4, 5, 0}) {
        // Alt keeps these hotkeys apart from the rating ones: Ctrl+3 rates, Ctrl+Alt+3 filters. A
        // filter concerns the listing and not an image, so the arguments are ignored and the
        // fullscreen preview is left out.
        row({.key = filterKeys[n],
             .title = n ? kStars[n] : "Reset Rating",
             .hotkey = Hotkey({Mod::Ctrl, Mod::Alt}, digit(n)),
             .isEnabled = inBrowser,
             .action = [n](const CommandArgs&) { toggleRatingFilter(BrowserServices::application(), n); }});
    }
    // Copying needs one definite source, so the predicate refuses a multiple selection, while
    // pasting below accepts any number of selected images.
    row({.key = b::clip::Copy,
         .ignoreInLineEdit = true,
         .title = "Copy Edits",
         .tooltip = "Copy Edits",
         .feedbackText = "Edits copied",
         .hotkey = Hotkey({Mod::Ctrl, Mod::Shift}, Qt::Key_C),
         .isEnabled = singleEditedImageSelected,
         .action = run(copySelectionEdit)});
    row({.key = b::clip::Paste,
         .ignoreInLineEdit = true,
         .title = "Paste Edits to %1 Images",
         .tooltip = "Paste Edits",
         .feedbackText = "Edits pasted",
         .hotkey = Hotkey({Mod::Ctrl, Mod::Shift}, Qt::Key_V),
         .isEnabled = copiedEditsForSelection,
         .action = run(pasteEditToSelection)});
    // The contextual pair has no hotkeys, since a key press names no clicked item; those keys
    // belong to the selection rows above. Its predicate tests only the workspace and not whether
    // the item has an edit or one was copied.
    row({.key = b::clip::Copy_Contextual,
         .ignoreInLineEdit = true,
         .title = "Copy Edits",
         .tooltip = "Copy Edits",
         .feedbackText = "Edits copied",
         .isEnabled = inBrowser,
         .action = [](const CommandArgs& args) { copyItemEdit(BrowserServices::application(), itemOf(args)); }});
    row({.key = b::clip::Paste_Contextual,
         .ignoreInLineEdit = true,
         .title = "Paste Edits",
         .tooltip = "Paste Edits",
         .feedbackText = "Edits pasted",
         .isEnabled = inBrowser,
         .action = [](const CommandArgs& args) { pasteEditToItem(BrowserServices::application(), itemOf(args)); }});
    // Without an action, like the navigation keys: the table supplies only the key and the
    // condition for it.
    row({.key = b::grid::PreviewImage,
         .ignoreInLineEdit = true,
         .hotkey = Hotkey({}, Qt::Key_Space),
         .isEnabled = inBrowser});
    // The predicate is wrapped in a lambda because panelNotShown() needs the panel's name, while a
    // row's predicate is called without arguments.
    row({.key = b::view::ShowFoldersPanel,
         .title = "Folders",
         .tooltip = "Show Folders panel",
         .hotkey = Hotkey({}, Qt::Key_Q),
         .isEnabled = [] { return panelNotShown(panels::functionFolders); },
         .action = run(showBrowserFoldersPanel)});
    // Shares Q with the row above. While the folders panel is shown only this row is enabled and Q
    // hides the left panel; with another panel or none, only the row above is and Q shows the
    // folders.
    row({.key = b::view::HideFoldersPanel,
         .hotkey = Hotkey({}, Qt::Key_Q),
         .isEnabled = [] { return panelShown(panels::functionFolders); },
         .action = run(hideBrowserLeftPanel)});
    // W works for the projects panel as Q does for the folders. If the folders panel is open, W
    // switches to the projects at once, because only the panel's own hide row tests for it being
    // shown.
    row({.key = b::view::ShowProjectsPanel,
         .title = "Projects",
         .tooltip = "Show Projects Panel",
         .hotkey = Hotkey({}, Qt::Key_W),
         .isEnabled = [] { return panelNotShown(panels::functionProjects); },
         .action = run(showBrowserProjectsPanel)});
    row({.key = b::view::HideProjectsPanel,
         .hotkey = Hotkey({}, Qt::Key_W),
         .isEnabled = [] { return panelShown(panels::functionProjects); },
         .action = run(hideBrowserLeftPanel)});
    // Runs the same handler as the Left Panel row at the top, which has a title but no hotkey. A
    // change to that handler affects both commands.
    row({.key = b::view::SwitchMaximizeClient,
         .hotkey = Hotkey({}, Qt::Key_F),
         .isEnabled = inBrowser,
         .action = run(toggleBrowserLeftPanel)});
    // This row and the next are enabled by opposite states of the status bar, so in the browser
    // only the one that would change something is enabled.
    row({.key = b::view::ShowStatusBar,
         .title = "Show Status Bar",
         .hideWhenDisabled = true,
         .isEnabled = browserStatusBarHidden,
         .action = run(showBrowserStatusBar)});
    row({.key = b::view::HideStatusBar,
         .title = "Hide Status Bar",
         .hideWhenDisabled = true,
         .isEnabled = browserStatusBarShown,
         .action = run(hideBrowserStatusBar)});
    // Enabled in either state of the bar, unlike the pair above, and without a title.
    row({.key = b::view::SwitchStatusBar,
         .hideWhenDisabled = true,
         .isEnabled = inBrowser,
         .action = run(switchBrowserStatusBar)});
    // These four use the same keys as the four grid rows after them. The workspace decides which
    // set is enabled, so both predicates must stay tied to their own workspace.
    rows.addEnabledAtStart(keyRow(ck::fs_preview::ArrowUp, Hotkey({}, Qt::Key_Up), inFullscreenPreview));
    rows.addEnabledAtStart(keyRow(ck::fs_preview::ArrowDown, Hotkey({}, Qt::Key_Down), inFullscreenPreview));
    rows.addEnabledAtStart(keyRow(ck::fs_preview::ArrowLeft, Hotkey({}, Qt::Key_Left), inFullscreenPreview));
    rows.addEnabledAtStart(keyRow(ck::fs_preview::ArrowRight, Hotkey({}, Qt::Key_Right), inFullscreenPreview));
    rows.addEnabledAtStart(keyRow(b::grid::ArrowUp, Hotkey({}, Qt::Key_Up), inBrowser));
    rows.addEnabledAtStart(keyRow(b::grid::ArrowDown, Hotkey({}, Qt::Key_Down), inBrowser));
    rows.addEnabledAtStart(keyRow(b::grid::ArrowLeft, Hotkey({}, Qt::Key_Left), inBrowser));
    rows.addEnabledAtStart(keyRow(b::grid::ArrowRight, Hotkey({}, Qt::Key_Right), inBrowser));
    // Connected to nothing: the keys are consumed in the browser and do nothing.
    rows.addEnabledAtStart(keyRow(b::grid::Key_ArrowUpCmd, Hotkey({Mod::Ctrl}, Qt::Key_Up), inBrowser));
    rows.addEnabledAtStart(keyRow(b::grid::Key_ArrowDownCmd, Hotkey({Mod::Ctrl}, Qt::Key_Down), inBrowser));
    rows.addEnabledAtStart(keyRow(b::grid::Key_ArrowLeftCmd, Hotkey({Mod::Ctrl}, Qt::Key_Left), inBrowser));
    rows.addEnabledAtStart(keyRow(b::grid::Key_ArrowRightCmd, Hotkey({Mod::Ctrl}, Qt::Key_Right), inBrowser));
    rows.addEnabledAtStart(keyRow(b::grid::Key_Return, Hotkey({}, Qt::Key_Return), inBrowser));
    // The arguments go through whole, because in project mode the export needs the entry as well
    // as the item. A given item is exported alone, in place of the selection.
    row({.key = b::BatchExport_BrowserSelection_OrContext,
         .title = "Export",
         .tooltip = "Export",
         .isEnabled = inBrowserWithSelection,
         .action = [](const CommandArgs& args) { batchExport_BrowserSelection(args); }});
    // The folder-tree and favourite menus pass their folder as the item.
    row({.key = b::BatchExport::Tree_Directory,
         .title = "Export",
         .tooltip = "Export",
         .isEnabled = alwaysTrue,
         .action = [](const CommandArgs& args) { batchExport_TreeDirectory(args.item); }});
    // A project id the catalog does not find ends the export before any dialog is shown.
    row({.key = b::BatchExport::Project_Contextual,
         .title = "Export",
         .tooltip = "Export",
         .action = [](const CommandArgs& args) { batchExport_ProjectContextual(args.project.value_or("")); }});
    // The map is touched only here, so a row added after this call would not reach it.
    rows.addTo(map);
}

} // namespace lumivant::commands
