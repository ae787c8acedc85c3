/*
 * Keeps a registry of menu definitions by name and runs the one a cell asks for, through the
 * replaceable runner or menu::exec.
 */
#include "ui/lists/ListMenus.h"

#include "commands/MenuBuilder.h"

#include <map>
#include <utility>

namespace lumivant::list_menus {

namespace {
std::map<std::string, Definition>& definitions() {
    // Created on first use, so install() does not depend on the initialisation order of other
    // static objects.
    static std::map<std::string, Definition> installed;
    return installed;
}
Runner& runner() {
    static Runner installed;
    return installed;
}
} // namespace

void install(const std::string& name, Definition definition) {
    if (definition) {
        definitions()[name] = std::move(definition);
    } else {
        definitions().erase(name);
    }
}

void open(QWidget* owner, const std::string& name, const QPoint& globalPosition, const menu::MenuContext& context) {
    const auto found = definitions().find(name);
    if (found == definitions().end()) {
        return;
    }
    // Built anew at each opening, so a definition can reflect the state of that moment.
    const menu::MenuDefinition definition = found->second();
    if (runner()) {
        runner()(owner, definition, globalPosition, context);
    } else {
        menu::exec(owner, definition, globalPosition, context);
    }
}

void setRunner(Runner replacement) { runner() = std::move(replacement); }

} // namespace lumivant::list_menus
