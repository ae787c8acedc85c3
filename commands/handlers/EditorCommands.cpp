#include "commands/handlers/EditorCommands.h"

#include "commands/CommandKeys.h"

namespace lumivant::commands {

void addEditorCommandsTo(CommandMap& map) {
    // The text-field row: no action, title or hotkey of its own; every TextEdit hears its act()
    // and ends its edit when it has the focus.
    addCommand(map, CommandInfo{
                        .key = ck::global::RemoveEditFocus,
                        .onlyInLineEdit = true,
                        .isEnabled = [] { return true; },
                    });
}

} // namespace lumivant::commands
