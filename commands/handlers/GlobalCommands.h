#pragma once
// The global command table.
#include "commands/CommandContainer.h"

namespace lumivant::commands {

// Adds the rows of the global table to the map.
void addGlobalCommandsTo(CommandMap& map);

} // namespace lumivant::commands
