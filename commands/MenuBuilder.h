#pragma once
// Builds Qt menus from menu definitions: context menus anew at every opening, for the context of
// what was clicked, and menu-bar menus once. A command entry becomes a MenuAction of its command,
// so menus, buttons and hotkeys run commands the same way. GUI thread only.
#include "commands/MenuModel.h"

class QMenu;
class QMenuBar;
class QPoint;
class QWidget;

namespace lumivant {
class Menu;
}

namespace lumivant::menu {

// A new menu, child of the parent, with the definition's entries for the context.
Menu* buildMenu(QWidget* parent, const MenuDefinition& definition, const MenuContext& context);
// Builds the menu under the owner, runs it at the global position until an entry is picked or
// it is dismissed, then deletes it: a chosen action entry has run by then, a chosen command runs
// on the next turn of the event loop with the arguments its action copied.
void exec(QWidget* owner, const MenuDefinition& definition, const QPoint& globalPosition, const MenuContext& context);
// A menu of the bar with the definition's title: command entries, action entries and separators
// for an empty context, without visibility tests; submenus and generated items add nothing.
QMenu* addMenuBarMenu(QMenuBar* bar, const MenuDefinition& definition);

// The builders of single entries of a context menu.
void addEntry(QMenu* menu, const MenuEntry& entry, const MenuContext& context);
void addCommandItem(QMenu* menu, const MenuItem& item, const MenuContext& context);
void addActionItem(QMenu* menu, const ActionItem& item, const MenuContext& context);
void addSubMenu(QMenu* menu, const SubMenu& subMenu, const MenuContext& context);
void addSeparator(QMenu* menu, const Separator& separator, const MenuContext& context);
void addDynamicItems(QMenu* menu, const DynamicItems& dynamic, const MenuContext& context);

// The builders of menu-bar entries.
void addMenuBarCommandItem(QMenu* menu, const MenuItem& item, const MenuContext& context);
void addMenuBarActionItem(QMenu* menu, const ActionItem& item, const MenuContext& context);

} // namespace lumivant::menu
