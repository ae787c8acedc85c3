/*
 * Fills a CommandMap with the rows that tie a command key to its texts, hotkey, enabling test and
 * handler. Both public functions build a list of CommandInfo and pass it to addRows, which gathers
 * the rows in a CommandRows and adds that to the map. The enabling tests are stored as functions
 * and read the session, the browser or the UI state when called, so a row needs no update when the
 * workspace or selection changes.
 */
#include "commands/handlers/GlobalCommandTable.h"

#include "app/ProfileUpdater.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "commands/CommandKeys.h"
#include "commands/handlers/CommandRows.h"
#include "commands/handlers/GlobalCommands.h"
#include "session/EditorSession.h"

#include <QtCore/qnamespace.h>

namespace lumivant::commands {

namespace {

// Also in the browser while the editor holds a document. A browser not built yet has nothing selected.
bool editorOrSingleSelection() {
    // The pointer is tested before the selection is read. Two selected items and no open document
    // give false, as the metadata dialog is about one image.
    const BrowserModel* model = BrowserModel::built();
    return EditorSession::instance().hasDocument() || (model != nullptr && model->selectedItems().size() == 1);
}
bool inVariants() { return UIStateStore::instance().state().workspace == workspaces::variants; }

// Takes the list by value, so its elements can be moved into the rows without touching anything of
// the caller's.
void addRows(CommandMap& map, std::vector<CommandInfo> infos) {
    CommandRows rows;
    for (CommandInfo& info : infos) {
        rows.add(std::move(info));
    }
    rows.addTo(map);
}

} // namespace

// The initializers name their fields, and C++ wants those names in CommandInfo's declaration
// order; a new row must keep to it. Fields left out take their defaults, as in the reload row,
// which has neither texts nor a hotkey.
void addGlobalCommandsTo(CommandMap& map) {
    namespace g = ck::global;
    // Executed by the film-profile catalogue after each (re)load.
    addRows(map, {{.key = g::ReinitReloadedProfiles, .isEnabled = alwaysTrue, .action = run(reinitReloadedProfiles)},
                  {.key = g::ShowSettings,
                   .ignoreInLineEdit = true,
                   .title = "Preferences",
                   .tooltip = "Preferences",
                   .hotkey = Hotkey({}, Qt::Key_S),
                   .isEnabled = alwaysTrue,
                   .action = run(showSettings)},
                  {.key = g::ShowUpdateProfiles,
                   .title = "Update Film Profiles",
                   .tooltip = "Update Film Profiles",
                   .isEnabled = alwaysTrue,
                   .action = run(showWidget_ProfileUpdater)},
                  {.key = g::CheckForUpdates,
                   .title = "Check for Updates",
                   .tooltip = "Check for Updates",
                   .isEnabled = alwaysTrue,
                   .action = run(checkForUpdates)},
                  {.key = g::ShowMetadata,
                   .title = "Show Metadata",
                   .tooltip = "Show Metadata",
                   .isEnabled = editorOrSingleSelection,
                   .action = run(showMetadata)}});
}

// Escape is bound here with inVariants as its test, which ties the command to that workspace.
void addVariantsCommandsTo(CommandMap& map) {
    addRows(map, {{.key = ck::variants::Cancel,
                   .ignoreInLineEdit = true,
                   .title = "Cancel",
                   .tooltip = "Cancel",
                   .hotkey = Hotkey({}, Qt::Key_Escape),
                   .isEnabled = inVariants,
                   .action = run(cancelVariants)}});
}

} // namespace lumivant::commands
