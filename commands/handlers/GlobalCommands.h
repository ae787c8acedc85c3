#pragma once
// The global command table: its handlers reach the start-up services (the profile updater), so it
// sits above the command registry and start-up fills the registry with it.
namespace lumivant {

class CommandManager;

// Fills a manager with the global command table.
void registerGlobalCommands(CommandManager& manager);

} // namespace lumivant
