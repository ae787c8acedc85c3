#pragma once
// Every command table, in the order the registry is filled.
#include "commands/CommandContainer.h"

namespace lumivant::commands {

// The editor, browser, global and variants tables, in that order; start-up installs it as the
// registry's tables (CommandContainer::installTables).
void addAllCommandsTo(CommandMap& map);

} // namespace lumivant::commands
