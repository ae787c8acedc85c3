#include "commands/handlers/CommandTables.h"

#include "commands/handlers/BrowserCommandTable.h"
#include "commands/handlers/EditorCommands.h"
#include "commands/handlers/GlobalCommands.h"

namespace lumivant::commands {

void addAllCommandsTo(CommandMap& map) {
    // The variants table joins after the global one.
    addEditorCommandsTo(map);
    addBrowserCommandsTo(map);
    addGlobalCommandsTo(map);
}

} // namespace lumivant::commands
