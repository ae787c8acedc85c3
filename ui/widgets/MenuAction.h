#pragma once
// A menu entry bound to one command: it shows the command's title, follows its enabled state and,
// when triggered, makes the command run with the arguments it carries. Made by the command manager;
// the menu it is added to owns it. Stands on the command registry's floor, which creates it and
// reads its arguments.
#include "commands/Command.h"
#include "commands/CommandArgs.h"

#include <QAction>
#include <QPointer>

namespace lumivant {

class MenuAction : public QAction {
    Q_OBJECT
public:
    // Text: the command's title; arguments: empty until the creator sets them.
    MenuAction(commands::Command* command, QObject* parent);
    // Leaves the command's list of actions, so a refresh never touches a destroyed action.
    ~MenuAction() override;

    commands::Command* command() const { return command_; }
    const CommandArgs& args() const { return args_; }
    void setArgs(const CommandArgs& args) { args_ = args; }

private:
    QPointer<commands::Command> command_;
    CommandArgs args_{};
};

} // namespace lumivant
