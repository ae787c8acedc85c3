// The global command table.
#include "app/ProfileUpdater.h"
#include "commands/Command.h"
#include "commands/CommandManager.h"

#include <memory>

namespace lumivant {

// The table's one command ignores the arguments it is run with, so values passed by a menu or by
// code make no difference to its action.
void registerGlobalCommands(CommandManager& manager) {
    manager.add(std::make_shared<Command>(Command::Definition{
        .key = "ck.global.ShowUpdateProfiles",
        .title = "Update Film Profiles",
        .tooltip = "Download and install the film profiles",
        .action = [](const CommandArgs&) { showWidget_ProfileUpdater(); },
    }));
}

} // namespace lumivant
