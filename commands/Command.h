#pragma once
// One named user action: built from a command table row, it matches key events against its
// hotkey, keeps the buttons and menu actions bound to it in its enabled state and runs its action
// on a later turn of the event loop. Lives on the GUI thread for the rest of the process.
#include "commands/CommandArgs.h"
#include "commands/CommandInfo.h"
#include "commands/Hotkey.h"

#include <QAction>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <string>
#include <vector>

class QAbstractButton;

namespace lumivant {
// In a namespace of its own: the GPU library's base class is lumivant::Command.
namespace commands {

class Command : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void(const CommandArgs&)>;
    using Predicate = std::function<bool()>;

    explicit Command(CommandInfo info);

    const CommandInfo& info() const { return info_; }
    const std::string& key() const { return info_.key; }
    const std::string& title() const { return info_.title; }
    const std::string& tooltip() const { return info_.tooltip; }
    const Hotkey& hotkey() const { return info_.hotkey; }
    bool isEnabled() const { return enabled_; }

    // Stores the state and applies it to every bound button and action (their visibility too
    // with hideWhenDisabled), changed or not.
    void setEnabled(bool enabled);
    // Sets the result of the isEnabled predicate, when the command has one.
    void updateState();

    // The button takes the enabled state (not the visibility) and the tooltip with the hotkey
    // text; a QPushButton or QCheckBox click runs the command, other buttons only follow it. A
    // destroyed button is left out of later refreshes.
    void addButton(QAbstractButton* button);
    // addButton of the button when given; with a receiver and a slot (as SLOT() encodes it) the
    // receiver hears act() after every run.
    void addControl(QAbstractButton* button, QObject* receiver, const char* slot);
    // The action takes the enabled state and runs the command when triggered.
    void addAction(QAction* action);
    void removeAction(QAction* action);

    // Offers a key press or release with the held modifiers; true when the command fired.
    bool handleKeyEvent(int key, QEvent::Type type, const HotkeyModifiers& held);
    bool isKeyGateOpen() const;

    // GUI thread. Copies the arguments and runs the command on a later turn of its event loop; a
    // run asked for by an input is made before the next input is delivered (`CommandRunQueue`,
    // which refuses a run asked for from another thread). The enabled state is not looked at.
    void execute(const CommandArgs& args);

    const std::vector<QPointer<QAbstractButton>>& buttons() const { return buttons_; }
    const std::vector<QPointer<QAction>>& actions() const { return actions_; }

signals:
    // After each run of the action.
    void act();

private:
    // Runs with the sending MenuAction's arguments, or empty ones for another action (connected
    // by member pointer, so no slot of the meta-object).
    void onActionTriggered();

    // The action, then act(), then the feedback toast; an exception from the action skips both.
    void run(const CommandArgs& args);

    const CommandInfo info_;
    bool enabled_;
    std::vector<QPointer<QAbstractButton>> buttons_;
    std::vector<QPointer<QAction>> actions_;
};

} // namespace commands
} // namespace lumivant
