#include "commands/handlers/CommandTables.h"

#include "commands/handlers/EditorCommands.h"
#include "commands/handlers/GlobalCommands.h"

namespace lumivant::commands {

void addAllCommandsTo(CommandMap& map) {
    // The browser table joins between the editor and the global ones, the variants table after them.
    addEditorCommandsTo(map);
    addGlobalCommandsTo(map);
}

} // namespace lumivant::commands
