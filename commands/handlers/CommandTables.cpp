/*
 * Chains four table functions over one map, so a single call hands it their rows, starting with
 * the editor's.
 */
#include "commands/handlers/CommandTables.h"

#include "commands/handlers/BrowserCommandTable.h"
#include "commands/handlers/EditorCommandTable.h"
#include "commands/handlers/GlobalCommandTable.h"

namespace lumivant::commands {

void addAllCommandsTo(CommandMap& map) {
    addEditorCommandsTo(map);
    addBrowserCommandsTo(map);
    addGlobalCommandsTo(map);
    addVariantsCommandsTo(map);
}

} // namespace lumivant::commands
