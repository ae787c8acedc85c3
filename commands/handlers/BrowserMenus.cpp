/*
 * Describes the browser's context menus as data: lists of entries that name a command key or carry
 * an action, together with small rules for enabling, visibility, check marks and text. The rules
 * and generators receive a MenuContext describing what was clicked, and read the model, catalog,
 * session and UI state when they are called, so a definition holds no snapshot of them. Small
 * helpers build the recurring kinds of entry; they differ in where a command gets its target, be
 * it the context, a fixed argument or the current selection. The project submenus are produced by
 * generators from the catalog's project list.
 */
#include "commands/handlers/BrowserMenus.h"

#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "catalog/FsUtil.h"
#include "commands/CommandKeys.h"
#include "commands/handlers/BrowserCommands.h"
#include "commands/handlers/ProjectCommands.h"
#include "session/EditorSession.h"

namespace lumivant::menu_defs {

namespace {

namespace b = ck::browser;
using menu::ActionItem;
using menu::DynamicItems;
using menu::MenuContext;
using menu::MenuItem;
using menu::Separator;
using menu::SubMenu;

// The default argument lets the same function serve as a menu rule and be called directly without
// a context, as projectItems does.
bool projectsMode(const MenuContext& = {}) { return BrowserModel::instance().isProjectMode(); }
bool clipboardFilled(const MenuContext&) { return EditorSession::instance().hasCopiedEdits(); }
// Reads the lowest bit of the flags and ignores the others: flags of 3 give true, flags of 2 give
// false.
bool itemHasEdits(const MenuContext& context) { return (context.flags & 1) != 0; }
bool catalogHasProjects(const MenuContext&) { return !CatalogRepository::instance().listProjects().empty(); }
bool projectHasImages(const MenuContext& context) {
    // The project is tested before it is dereferenced, so a context without one counts as having
    // no images.
    return context.project && CatalogRepository::instance().countProjectEntries(*context.project) > 0;
}
bool folderIsFavorite(const MenuContext& context) {
    return context.directory && commands::isFavoriteDirectory(UIStateStore::instance().state(), *context.directory);
}
// Not a plain negation of folderIsFavorite: without a folder in the context both are false, so
// neither adding nor removing is offered as enabled.
bool folderIsNotFavorite(const MenuContext& context) { return context.directory && !folderIsFavorite(context); }
bool hiddenFoldersShown(const MenuContext&) { return UIStateStore::instance().state().browser.directory.hiddenFolders; }
bool always(const MenuContext&) { return true; }

// The title with "%1" replaced by the number of selected images.
menu::TextFunction withCount(const char* title) {
    return [title](const MenuContext& context) {
        return QString::fromUtf8(title).replace(QStringLiteral("%1"), QString::number(context.count));
    };
}

// An entry whose command takes its arguments from what was clicked. When no rule is passed, the
// entry sets none of its own.
MenuItem contextCommand(const char* key, menu::Predicate isEnabled = {}) {
    // Designated initializers have to follow the order in which MenuItem declares its fields; a
    // field named out of order doesn't compile in standard C++.
    return MenuItem{.key = key, .useContextArgs = true, .isEnabled = std::move(isEnabled)};
}

MenuItem plainCommand(const char* key) { return MenuItem{.key = key}; }

// With context arguments the rating goes to the clicked image, without them to the selection. The
// list order is the menu order, with the reset entry last.
SubMenu ratingMenu(bool useContextArgs) {
    SubMenu menu{.title = QStringLiteral("Set Rating")};
    for (const char* key : {b::grid::SetRating_1, b::grid::SetRating_2, b::grid::SetRating_3, b::grid::SetRating_4,
                            b::grid::SetRating_5, b::grid::ResetRating}) {
        menu.entries.emplace_back(MenuItem{.key = key, .useContextArgs = useContextArgs});
    }
    return menu;
}

// A command of a folder menu, given the menu's folder as its item.
DynamicItems folderCommand(const char* key, menu::Predicate isEnabled = {}, menu::Predicate isChecked = {}) {
    return DynamicItems{.generator = [key, isEnabled, isChecked](const MenuContext& context) {
        return std::vector<MenuItem>{MenuItem{.key = key,
                                              .args = CommandArgs{.item = context.directory},
                                              .isEnabled = isEnabled,
                                              .isChecked = isChecked}};
    }};
}

ActionItem revealFolderInFileManager() {
    return ActionItem{.text = QStringLiteral("Reveal in Finder"), .onTriggered = [](const MenuContext& context) {
                          if (context.directory) {
                              fsutil::revealInFileManager(*context.directory);
                          }
                      }};
}

// Reads the project list anew at each call, so created, renamed or deleted projects show up the
// next time the submenu is generated. The project id always travels as an argument; the flag
// decides whether the clicked image is added from the context.
std::vector<MenuItem> projectItems(const char* key, bool useContextArgs) {
    std::vector<MenuItem> items;
    for (const ProjectSummary& project : CatalogRepository::instance().listProjects()) {
        // A project named "Black & White" becomes "Black && White" here, which a Qt menu displays
        // with one ampersand.
        QString name = QString::fromStdString(project.name);
        name.replace(QStringLiteral("&"), QStringLiteral("&&")); // shown as written, not as a mnemonic
        items.push_back(MenuItem{
            .key = key,
            .useContextArgs = useContextArgs,
            .args = CommandArgs{.project = project.id},
            .isEnabled =
                [id = project.id](const MenuContext&) {
                    // Both halves are needed: selectedId rules out a project only while that
                    // project is what the browser lists. In a folder view, every project can be
                    // chosen.
                    return !(projectsMode() && id == UIStateStore::instance().state().browser.projects.selectedId);
                },
            .text = [name](const MenuContext&) { return name; },
        });
    }
    return items;
}

} // namespace

// For a single clicked image: editing, clipboard, export, project and rating entries take it from
// the context, while selecting all, inverting and refreshing concern the whole grid and take no
// arguments.
menu::MenuDefinition browserItemSingleContextMenu() {
    menu::MenuDefinition menu;
    auto& e = menu.entries;
    e.emplace_back(contextCommand(b::grid::Edit_Contextual));
    e.emplace_back(contextCommand(b::clip::Copy_Contextual, itemHasEdits));
    e.emplace_back(contextCommand(b::clip::Paste_Contextual, clipboardFilled));
    e.emplace_back(contextCommand(b::grid::ClearEditHistory_Ctx));
    e.emplace_back(Separator{});
    e.emplace_back(contextCommand(b::BatchExport_BrowserSelection_OrContext));
    e.emplace_back(Separator{});
    // Left out while the catalog has no projects, as the submenu would be empty. The new project
    // entry below stands outside it and so remains available for the first project.
    e.emplace_back(SubMenu{.title = QStringLiteral("Add To Project"),
                           .isVisible = catalogHasProjects,
                           .generator = projectItemsForContextFile});
    // The same rule controls enabling and visibility, so outside project mode the entry is absent
    // and not merely greyed.
    MenuItem remove = contextCommand(b::catalog::Remove_ContextFiles_FromProject, projectsMode);
    remove.isVisible = projectsMode;
    e.emplace_back(std::move(remove));
    e.emplace_back(contextCommand(b::catalog::Add_ContextFile_To_NewProject));
    e.emplace_back(Separator{});
    e.emplace_back(ratingMenu(true));
    e.emplace_back(Separator{});
    e.emplace_back(plainCommand(b::grid::SelectAll));
    e.emplace_back(plainCommand(b::grid::InvertSelection));
    e.emplace_back(plainCommand(b::grid::RefreshBrowserImages));
    e.emplace_back(ActionItem{.text = QStringLiteral("Reveal in Finder"), .onTriggered = [](const MenuContext& context) {
                                  if (context.item) {
                                      fsutil::revealInFileManager(*context.item);
                                  }
                              }});
    // Offered only while a project is listed, where the image's folder is not what the browser
    // shows.
    e.emplace_back(ActionItem{.text = QStringLiteral("Reveal in Browser"),
                              .onTriggered =
                                  [](const MenuContext& context) {
                                      if (context.item) {
                                          commands::revealInBrowser(commands::BrowserServices::application(),
                                                                    *context.item);
                                      }
                                  },
                              .isVisible = projectsMode});
    e.emplace_back(ActionItem{.text = QStringLiteral("Relink Image"),
                              .onTriggered =
                                  [](const MenuContext& context) {
                                      // Relinking works on the context's entry and not on its
                                      // item, unlike the reveal actions above, so it is this field
                                      // that is tested before use.
                                      if (context.entry) {
                                          commands::relinkFile(commands::BrowserServices::application(),
                                                               *context.entry);
                                      }
                                  },
                              .isVisible = projectsMode});
    return menu;
}

// For several selected images. The commands get no clicked image and act on the selection, and the
// titles carry its count. There is no entry for copying edits, as a copy takes the settings of one
// image.
menu::MenuDefinition browserItemMultiContextMenu() {
    menu::MenuDefinition menu;
    auto& e = menu.entries;
    e.emplace_back(plainCommand(b::grid::Edit));
    e.emplace_back(MenuItem{.key = b::clip::Paste, .isEnabled = clipboardFilled, .text = withCount("Paste Edits to %1 Images")});
    e.emplace_back(MenuItem{.key = b::grid::ClearEditHistory, .text = withCount("Clear Edits for %1 Images")});
    e.emplace_back(Separator{});
    // The same key as in the single image menu, but without context arguments, so no clicked image
    // is handed over.
    e.emplace_back(plainCommand(b::BatchExport_BrowserSelection_OrContext));
    e.emplace_back(Separator{});
    e.emplace_back(SubMenu{.title = QStringLiteral("Add To Project"),
                           .isVisible = catalogHasProjects,
                           .generator = projectItemsForSelection});
    // Enabled by the entry itself: its command has no rule of its own and starts disabled.
    e.emplace_back(MenuItem{.key = b::catalog::Remove_SelectedFiles_FromProject,
                            .isVisible = projectsMode,
                            .isEnabled = projectsMode,
                            .text = withCount("Remove %1 Images from Project")});
    e.emplace_back(MenuItem{.key = b::catalog::Add_SelectedFiles_To_NewProject,
                            .text = withCount("Add %1 Images to New Project")});
    e.emplace_back(Separator{});
    e.emplace_back(ratingMenu(false));
    e.emplace_back(Separator{});
    e.emplace_back(plainCommand(b::grid::SelectAll));
    e.emplace_back(plainCommand(b::grid::InvertSelection));
    e.emplace_back(plainCommand(b::grid::RefreshBrowserImages));
    // The first selected image, whichever was clicked; a shown project's selection holds entry ids.
    e.emplace_back(ActionItem{.text = QStringLiteral("Reveal in Browser"),
                              .onTriggered =
                                  [](const MenuContext&) {
                                      const BrowserModel& model = BrowserModel::instance();
                                      // Tested when the action runs, since front() on an empty
                                      // vector is undefined behaviour.
                                      if (model.selectedItems().empty()) {
                                          return;
                                      }
                                      const std::string& first = model.selectedItems().front();
                                      commands::revealInBrowser(commands::BrowserServices::application(),
                                                                model.isProjectMode() ? model.projectEntryPath(first)
                                                                                      : first);
                                  },
                              .isVisible = projectsMode});
    return menu;
}

// Editing and exporting need at least one image in the project. Renaming, duplicating and deleting
// carry no such rule, so an empty project can still be managed.
menu::MenuDefinition projectItemContextMenu() {
    menu::MenuDefinition menu;
    auto& e = menu.entries;
    e.emplace_back(contextCommand(b::tools::EditProject, projectHasImages));
    e.emplace_back(contextCommand(b::BatchExport::Project_Contextual, projectHasImages));
    e.emplace_back(contextCommand(b::catalog::RenameProject_Contextual));
    e.emplace_back(contextCommand(b::catalog::DuplicateProject_Contextual));
    e.emplace_back(contextCommand(b::catalog::DeleteProject_Contextual));
    return menu;
}

// Removal has no rule here because the rows of this menu are favourites already; the folder tree,
// whose rows may or may not be, has to ask.
menu::MenuDefinition favDirContextMenu() {
    menu::MenuDefinition menu;
    auto& e = menu.entries;
    e.emplace_back(folderCommand(b::BatchExport::Tree_Directory));
    e.emplace_back(folderCommand(b::tools::RemoveDirFromFavorites));
    e.emplace_back(revealFolderInFileManager());
    return menu;
}

// Adding and removing favourites are both listed, and for a given folder exactly one of them is
// enabled. The hidden folders entry shows the current setting as its check mark.
menu::MenuDefinition dirTreeContextMenu() {
    menu::MenuDefinition menu;
    auto& e = menu.entries;
    e.emplace_back(folderCommand(b::BatchExport::Tree_Directory));
    e.emplace_back(folderCommand(b::tools::AddDirToFavorites, folderIsNotFavorite));
    e.emplace_back(folderCommand(b::tools::RemoveDirFromFavorites, folderIsFavorite));
    e.emplace_back(folderCommand(b::grid::RefreshBrowserImages));
    // Enabled by the entry itself: its command has no rule of its own and starts disabled.
    e.emplace_back(folderCommand(b::tools::SwitchShowHiddenFolders, always, hiddenFoldersShown));
    e.emplace_back(revealFolderInFileManager());
    return menu;
}

// The two sources of arguments combine here: the image comes from the context, the project from
// the entry's own argument. The context parameter goes unused but is part of the generator's
// signature.
std::vector<MenuItem> projectItemsForContextFile(const MenuContext&) {
    return projectItems(b::catalog::Add_ContextFile_To_ContextProject, true);
}

// Without context arguments, only the project is passed and the images are left to the selection.
std::vector<MenuItem> projectItemsForSelection(const MenuContext&) {
    return projectItems(b::catalog::Add_SelectedFiles_To_ContextProject, false);
}

} // namespace lumivant::menu_defs
