#pragma once
// The editor's menus as data: the image view's context menu and the context menus of a filmstrip,
// preset and snapshot cell. Each call builds a new definition; its conditions are read when the
// menu is built.
#include "commands/MenuModel.h"

namespace lumivant::menu_defs {

// The current document's commands; the view opens it with an empty context.
menu::MenuDefinition editorImageContextMenu();
// The clicked cell's image path (item), preset identifier (preset) or snapshot id (item) reaches
// the commands.
menu::MenuDefinition filmStripItemContextMenu();
menu::MenuDefinition presetItemContextMenu();
menu::MenuDefinition snapshotItemContextMenu();

} // namespace lumivant::menu_defs
