#pragma once
// Menus as data: a definition lists entries that name the commands they run, with small functions
// that decide from the clicked element's context whether an entry shows, is enabled or checked and
// what it reads. The builders (MenuBuilder.h) turn a definition into Qt menus.
#include "commands/CommandArgs.h"

#include <QAction>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lumivant::menu {

// What was clicked, filled by whoever opens a menu.
struct MenuContext {
    std::optional<std::string> item{};      // image path or snapshot id
    std::optional<std::string> entry{};     // project-entry id of a cell shown from a project
    std::optional<std::string> project{};   // catalog project id
    std::optional<std::string> preset{};    // preset identifier
    std::optional<std::string> directory{}; // folder path (never reaches a command's arguments)
    int flags = 0;                          // bit 0: the clicked image has a stored edit
    int count = 0;                          // images selected in the browser
};

// An absent (empty) function counts as not given.
using Predicate = std::function<bool(const MenuContext&)>;
using TextFunction = std::function<QString(const MenuContext&)>;
using Trigger = std::function<void(const MenuContext&)>;

// The platform menu role of an entry; any other value sets none.
enum class MenuRole : int { None = 0, Preferences = 1, About = 2, Quit = 3, ApplicationSpecific = 4 };

// The Qt role of a menu role; none for None and for values outside the table.
std::optional<QAction::MenuRole> qtMenuRole(MenuRole role);

// An entry that runs a command.
struct MenuItem {
    std::string key{};
    bool useContextArgs = false; // absent fields of args take the context's item, entry, project, preset
    CommandArgs args{};
    Predicate isVisible{};
    Predicate isEnabled{}; // replaces the command's state on this action until the command's next refresh
    Predicate isChecked{};
    TextFunction text{}; // in place of the command's title
    MenuRole role = MenuRole::None;
};

using Generator = std::function<std::vector<MenuItem>(const MenuContext&)>;

// An entry with a function of its own, run at once with the context the menu was built for.
struct ActionItem {
    QString text{};
    Trigger onTriggered{};
    Predicate isVisible{};
    Predicate isEnabled{};
    Predicate isChecked{};
};

struct MenuEntry;

// Static entries first, then the generated items.
struct SubMenu {
    QString title{};
    std::vector<MenuEntry> entries{};
    Predicate isVisible{};
    Generator generator{};
};

struct Separator {
    Predicate isVisible{};
};

// Generated command entries in place of this entry.
struct DynamicItems {
    Generator generator{};
};

struct MenuEntry : std::variant<MenuItem, ActionItem, SubMenu, Separator, DynamicItems> {
    using variant::variant;
};

struct MenuDefinition {
    QString title{}; // the menu bar's title; context menus do not show it
    std::vector<MenuEntry> entries{};
};

} // namespace lumivant::menu
