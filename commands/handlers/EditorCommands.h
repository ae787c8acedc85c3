#pragma once
// The editor command table.
#include "commands/CommandContainer.h"

namespace lumivant::commands {

// Adds the rows of the editor table to the map.
void addEditorCommandsTo(CommandMap& map);

} // namespace lumivant::commands
