#pragma once
// The context menus the list cells open. Their definitions stand above the widgets (with the
// command handlers), so start-up installs each under its name; a cell opens its menu by name.
// How a built definition is run can be replaced, so that tests see which menu a cell chose and
// for what context without a modal menu. GUI thread only.
//
//   list_menus::install(list_menus::browserItemSingle, menu_defs::browserItemSingleContextMenu);
//   list_menus::open(this, list_menus::browserItemSingle, event->globalPos(), context);
#include "commands/MenuModel.h"

#include <functional>
#include <string>

class QPoint;
class QWidget;

namespace lumivant::list_menus {

// The names of the cells' menus.
inline constexpr char browserItemSingle[] = "browserItemSingle";
inline constexpr char browserItemMulti[] = "browserItemMulti";
inline constexpr char favDir[] = "favDir";
inline constexpr char projectItem[] = "projectItem";

using Definition = std::function<menu::MenuDefinition()>;
using Runner = std::function<void(QWidget* owner, const menu::MenuDefinition& definition,
                                  const QPoint& globalPosition, const menu::MenuContext& context)>;

// Installs the definition opened under the name; an empty one removes it.
void install(const std::string& name, Definition definition);
// Builds the named definition and runs it at the position for the context (menu::exec unless a
// runner is set); without a definition nothing opens.
void open(QWidget* owner, const std::string& name, const QPoint& globalPosition, const menu::MenuContext& context);
// An empty runner brings menu::exec back.
void setRunner(Runner runner);

} // namespace lumivant::list_menus
