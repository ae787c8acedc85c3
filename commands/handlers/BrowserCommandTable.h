#pragma once
// The browser's command table: its panels, selection, grid, ratings and rating filter, edit
// clipboard, favourite and hidden folders, batch exports, and the navigation keys of the grid and
// of the full-screen preview.
#include "commands/CommandContainer.h"

namespace lumivant::commands {

void addBrowserCommandsTo(CommandMap& map);

} // namespace lumivant::commands
