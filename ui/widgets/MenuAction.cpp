/*
 * Takes the action's text from its command and unregisters the action when it is destroyed.
 */
#include "ui/widgets/MenuAction.h"

#include "commands/Command.h"

namespace lumivant {

// The command must not be null: its title is read here.
MenuAction::MenuAction(commands::Command* command, QObject* parent) : QAction(parent), command_(command) {
    setText(QString::fromStdString(command->title()));
}

MenuAction::~MenuAction() {
    // Null once the command has been destroyed before the action.
    if (command_) {
        command_->removeAction(this);
    }
}

} // namespace lumivant
