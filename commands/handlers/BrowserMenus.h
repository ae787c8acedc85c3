#pragma once
// The context menus of the browser: an image cell (one image, or several selected), a project of
// the projects list, a favourite folder and a folder-tree row, and the generators of their "Add To
// Project" submenus. Each call builds a new definition; its rules read the application's state
// when the menu is built (menu::exec). GUI thread only.
//
// A project is shown when the browser model says so (its items are then project entry ids), also
// while the left panel is hidden. The folder menus pass their folder as the item of their commands.
#include "commands/MenuModel.h"

#include <vector>

namespace lumivant::menu_defs {

menu::MenuDefinition browserItemSingleContextMenu();
menu::MenuDefinition browserItemMultiContextMenu();
menu::MenuDefinition projectItemContextMenu();
menu::MenuDefinition favDirContextMenu();
menu::MenuDefinition dirTreeContextMenu();

// One entry per catalog project, named as the project with "&" doubled; the project shown is
// disabled. The context file's entries take the clicked image, the selection's the selection.
std::vector<menu::MenuItem> projectItemsForContextFile(const menu::MenuContext& context);
std::vector<menu::MenuItem> projectItemsForSelection(const menu::MenuContext& context);

} // namespace lumivant::menu_defs
