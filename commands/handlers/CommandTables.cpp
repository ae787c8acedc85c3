#include "commands/handlers/CommandTables.h"

#include "commands/handlers/GlobalCommands.h"

namespace lumivant::commands {

void addAllCommandsTo(CommandMap& map) {
    // The editor and browser tables come before the global one, the variants table after it.
    addGlobalCommandsTo(map);
}

} // namespace lumivant::commands
