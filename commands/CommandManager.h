#pragma once
// The application-wide owner of the command registry, between it and the user interface: it
// keeps the commands' enabled states current (every UIState and every edit-state publication),
// turns key events into command runs while tracking the held modifiers, and reaches commands by
// key for buttons, receiver slots, menu actions and code. GUI thread only.
#include "app/Subject.h"
#include "commands/CommandArgs.h"
#include "commands/CommandContainer.h"
#include "commands/Hotkey.h"

#include <QEvent>
#include <QObject>

#include <memory>
#include <string>

class QAbstractButton;

namespace lumivant {

class MenuAction;

namespace commands {
class Command;
}

class CommandManager : public QObject {
    Q_OBJECT
public:
    static CommandManager& instance();

    // Creates the registry, fills it with the installed command tables and subscribes to the UI
    // state and to the editing session's edit state.
    CommandManager();
    ~CommandManager() override;

    CommandContainer& registry() { return *registry_; }
    // The command registered under the key, or empty (logged by the registry).
    std::shared_ptr<commands::Command> command(const std::string& key) const;

    // Offers a key press (6) or release (7). Modifier keys are only recorded and give false;
    // any other key is offered with the held modifiers to every enabled command, without stopping
    // at the first that fires. True when one fired: the caller consumes the event.
    bool handleKeyEvent(int key, QEvent::Type type);
    void resetModifiers() { heldModifiers_.clear(); }
    // The modifiers the window system says are held with a key: a modifier key pressed or released
    // while another window had the keys is not missed.
    void holdModifiers(HotkeyModifiers held) { heldModifiers_ = std::move(held); }
    const HotkeyModifiers& heldModifiers() const { return heldModifiers_; }

    // Re-evaluates the enabled predicates now (handlers that change state without publishing).
    void updateCommandStates();

    // Binds the button (may be null) to the command, and with a receiver and a slot (SLOT()
    // form) connects the command's act() to it. An unknown key logs "Unable to add control -
    // command not found" and binds nothing.
    void addControl(const std::string& key, QAbstractButton* button, QObject* receiver = nullptr,
                    const char* slot = nullptr);
    // A new action without parent for the command, carrying the arguments and following the
    // command's enabled state; the caller owns it. Null for an unknown key (logged by the registry).
    MenuAction* createMenuAction(const std::string& key, const CommandArgs& args);

    // Runs the command on the next turn of the event loop; logs "Unknown command: " otherwise.
    void execute(const std::string& key, const CommandArgs& args);

private:
    std::unique_ptr<CommandContainer> registry_;
    HotkeyModifiers heldModifiers_;
    rx::CompositeDisposable subscriptions_;
};

} // namespace lumivant
