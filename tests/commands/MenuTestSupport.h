#pragma once
// What the menu tests read of a built menu.
#include <QAction>
#include <QMenu>

#include <string>
#include <vector>

namespace lumivant::test {

// One line per action: "-" for a separator, "[title]" for a submenu, else the text.
inline std::vector<std::string> describe(const QMenu* menu) {
    std::vector<std::string> lines;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            lines.emplace_back("-");
        } else if (action->menu() != nullptr) {
            lines.push_back("[" + action->menu()->title().toStdString() + "]");
        } else {
            lines.push_back(action->text().toStdString());
        }
    }
    return lines;
}

} // namespace lumivant::test
