/*
 * Keeps a process-wide builder function and lets init() run it on the container's own map, so this
 * code needs no knowledge of the tables that supply the commands. installTables() has to come
 * before init(), which reads the builder at that moment; afterwards commands are looked up by key,
 * refreshed together or added singly. Table rows and single additions can share one path,
 * addCommand().
 */
#include "commands/CommandContainer.h"

#include "app/Log.h"
#include "commands/Command.h"

#include <utility>

namespace lumivant {

namespace {
constexpr std::string_view kCommandContainerTag = "[Commander]";

// A local static is built on the first call, so the builder can be installed early without
// depending on the initialization order of other globals.
CommandContainer::Tables& installedTables() {
    static CommandContainer::Tables tables;
    return tables;
}
} // namespace

// The key is copied before the row is moved into the command, and the reference is taken before
// the pointer is moved into the map. The reference stays valid when the map grows, because the
// command lives on the heap, but not once a row with the same key replaces it and no other owner
// is left.
commands::Command& commands::addCommand(CommandMap& map, CommandInfo info) {
    std::string key = info.key;
    auto command = std::make_shared<Command>(std::move(info));
    Command& added = *command;
    map.insert_or_assign(std::move(key), std::move(command));
    return added;
}

// Replaces the builder for later init() calls; a container already filled is not changed.
void CommandContainer::installTables(Tables tables) { installedTables() = std::move(tables); }

CommandContainer::CommandContainer() = default;
CommandContainer::~CommandContainer() = default;

void CommandContainer::init() {
    // An empty std::function tests false, which is how a builder that was never installed is told
    // apart.
    if (const Tables& tables = installedTables()) {
        tables(map_);
    }
}

// A predicate must not add commands to this container: an insertion can rehash the map and
// invalidate the iterator of this loop.
void CommandContainer::updateStates() {
    for (const auto& [key, command] : map_) {
        command->updateState();
    }
}

// The caller shares ownership, so the command it holds outlives a later replacement under the same
// key. The result has to be tested for null before use.
std::shared_ptr<commands::Command> CommandContainer::get(const std::string& key) const {
    const auto found = map_.find(key);
    if (found == map_.end()) {
        log(levels::error, kCommandContainerTag, "Command not found:", key);
        return nullptr;
    }
    return found->second;
}

// Follows the same rules as a table row: an existing key is overwritten, and the new command first
// meets its predicate at the next updateStates().
commands::Command& CommandContainer::add(commands::CommandInfo info) {
    return commands::addCommand(map_, std::move(info));
}

} // namespace lumivant
