#pragma once
// The editor's command table: editing, the panels and overlays of the editor view, presets,
// snapshots, the edit clipboard, the filmstrip cell's commands, leaving the editor or the crop mode,
// the editor's exports, and the text fields' command.
#include "commands/CommandContainer.h"

namespace lumivant::commands {

void addEditorCommandsTo(CommandMap& map);

} // namespace lumivant::commands
