#include "commands/handlers/GlobalCommands.h"

#include "app/ProfileUpdater.h"
#include "app/UIStateStore.h"
#include "commands/CommandKeys.h"
#include "profiles/CoreAssetsManager.h"

namespace lumivant::commands {

void addGlobalCommandsTo(CommandMap& map) {
    addCommand(map, CommandInfo{
                        .key = ck::global::ShowUpdateProfiles,
                        .title = "Update Film Profiles",
                        .tooltip = "Download and install the film profiles",
                        .action = [](const CommandArgs&) { showWidget_ProfileUpdater(); },
                    });
    // After the catalogue has (re)loaded. The editing session's part (the current document takes
    // the default film profile) joins when the session exists.
    addCommand(map, CommandInfo{
                        .key = ck::global::ReinitReloadedProfiles,
                        .isEnabled = [] { return true; },
                        .action =
                            [](const CommandArgs&) {
                                if (CoreAssetsManager::instance().hasFilmProfiles()) {
                                    UIStateStore::instance().publish();
                                }
                            },
                    });
}

} // namespace lumivant::commands
