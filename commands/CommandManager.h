#pragma once
// The registry and dispatcher of the named user commands. One application-wide object
// (CommandManager::instance); GUI thread only.
#include "commands/CommandArgs.h"
#include "commands/Hotkey.h"

#include <QEvent>

#include <memory>
#include <string>
#include <unordered_map>

namespace lumivant {

namespace commands {
class Command;
}

class CommandManager {
public:
    static CommandManager& instance();

    // An empty manager; instance() fills the application-wide one with the command tables.
    CommandManager();
    ~CommandManager();

    // Registers a command under its key (a later command with the same key replaces it).
    void add(std::shared_ptr<commands::Command> command);
    // The command registered under the key, or empty.
    std::shared_ptr<commands::Command> command(const std::string& key) const;

    // Offers a key press (6) or release (7). Modifier keys are only recorded and give false;
    // any other key is offered with the held modifiers to every enabled command.
    bool handleKeyEvent(int key, QEvent::Type type);
    void resetModifiers() { heldModifiers_.clear(); }
    const HotkeyModifiers& heldModifiers() const { return heldModifiers_; }

    // Re-evaluates the enabled predicates of all commands.
    void updateCommandStates();

    // Runs the command on the next turn of the event loop; logs "Unknown command: " otherwise.
    void execute(const std::string& key, const CommandArgs& args);

private:
    HotkeyModifiers heldModifiers_;
    std::unordered_map<std::string, std::shared_ptr<commands::Command>> registry_;
};

} // namespace lumivant
