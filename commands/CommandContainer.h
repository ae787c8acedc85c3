#pragma once
// Every command of the process, under its key. Filled once by the command tables, which stand
// above this floor (their handlers reach the whole application): start-up installs them before
// the command manager is first used. GUI thread only.
#include "commands/CommandInfo.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace lumivant {

namespace commands {
class Command;

// Iterated in hash order: no walk over the commands may rely on an order.
using CommandMap = std::unordered_map<std::string, std::shared_ptr<Command>>;

// Builds a command from a table row and stores it under the row's key (a later row with the
// same key replaces the earlier command).
Command& addCommand(CommandMap& map, CommandInfo info);
} // namespace commands

class CommandContainer {
public:
    using Tables = std::function<void(commands::CommandMap&)>;

    // The builder of every command table that init() runs (start-up installs
    // commands::addAllCommandsTo). Without one, init() leaves the container empty.
    static void installTables(Tables tables);

    CommandContainer();
    virtual ~CommandContainer();
    CommandContainer(const CommandContainer&) = delete;
    CommandContainer& operator=(const CommandContainer&) = delete;

    // Fills the map through the installed tables; called once, by the command manager.
    virtual void init();
    // Sets the result of every enabled predicate on its command; commands without one keep their
    // initial state. An exception from a predicate leaves the rest of this refresh undone.
    virtual void updateStates();

    // The command under the key; empty, with the log line "Command not found:" and the key, when
    // there is none.
    std::shared_ptr<commands::Command> get(const std::string& key) const;
    // Adds one command outside the tables.
    commands::Command& add(commands::CommandInfo info);
    const commands::CommandMap& commands() const { return map_; }

private:
    commands::CommandMap map_;
};

} // namespace lumivant
