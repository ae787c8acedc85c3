#pragma once
// The global command table (preferences, film-profile update, update check, metadata, the
// re-initialisation after a profile reload) and the variants workspace's one command.
#include "commands/CommandContainer.h"

namespace lumivant::commands {

void addGlobalCommandsTo(CommandMap& map);
void addVariantsCommandsTo(CommandMap& map);

} // namespace lumivant::commands
