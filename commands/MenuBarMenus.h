#pragma once
// The menu bar's "Edit", "View" and "Tools" menus as data, added to the bar once, in that order.
// Afterwards each entry follows its command's enabled state; check marks flip when triggered.
#include "commands/MenuModel.h"

namespace lumivant::menu_defs {

menu::MenuDefinition editMenu();
// Every workspace's view entries: those whose commands hide while disabled show only where they
// apply. "Show Tooltips" flips the switch in place, without a publication or a save.
menu::MenuDefinition mainViewMenu();
// "Preferences" carries the preferences role, the other two the application-specific one.
menu::MenuDefinition toolsMenu();

} // namespace lumivant::menu_defs
