/*
 * Fills in the functions that menus, command handlers, processing status and the session call
 * through, all in one pass. The lambdas hold no service: they look it up when they are called.
 * Order matters at the front: the command tables come first, then the manager that reads them,
 * then the subscription that executes a command on it.
 */
#include "app/ServiceConnections.h"

#include "app/AppStatus.h"
#include "app/SessionServiceLinks.h"
#include "app/Subject.h"
#include "app/UpdateCheckService.h"
#include "catalog/CatalogRepository.h"
#include "catalog/DirTreeEntry.h"
#include "commands/CommandArgs.h"
#include "commands/CommandContainer.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "commands/handlers/BrowserCommands.h"
#include "commands/handlers/BrowserMenus.h"
#include "commands/handlers/CommandTables.h"
#include "commands/handlers/EditorCommands.h"
#include "profiles/CoreAssetsManager.h"
#include "session/ProcessingStatus.h"
#include "ui/CommandHandlerLinks.h"
#include "ui/GpuCompileDialog.h"
#include "ui/UpdateCheckAccess.h"
#include "ui/lists/ListMenus.h"

#include <mutex>

namespace lumivant {

void connectServices() {
    static std::once_flag once;
    // Concurrent callers wait here until the first has finished. If the body throws, the flag
    // stays unset and the next call runs everything again from the top. Nothing called inside may
    // call connectServices, as it would wait for itself.
    std::call_once(once, [] {
        // Before the manager is first made: it fills its registry from these tables once.
        CommandContainer::installTables(commands::addAllCommandsTo);
        // The result is unused: the call is there to make the manager now, with the tables in
        // place.
        CommandManager::instance();
        // Posted by the manager: the handler runs on a later turn of the GUI event loop, after
        // the catalogue's publication.
        static const rx::Disposable reloaded = CoreAssetsManager::instance().reloadedSubject().subscribe(
            [](bool) { CommandManager::instance().execute(ck::global::ReinitReloadedProfiles, CommandArgs{}); });

        DirTreeEntry::setContextMenu(menu_defs::dirTreeContextMenu);
        list_menus::install(list_menus::browserItemSingle, menu_defs::browserItemSingleContextMenu);
        list_menus::install(list_menus::browserItemMulti, menu_defs::browserItemMultiContextMenu);
        list_menus::install(list_menus::favDir, menu_defs::favDirContextMenu);
        list_menus::install(list_menus::projectItem, menu_defs::projectItemContextMenu);
        // Unlike the lambdas below, this asks the service for its access object now, so the
        // service must be usable at this point.
        installUpdateCheckAccess(UpdateCheckService::instance().access());
        // The designated initialisers must follow the member order of the struct. A member left
        // out takes its default value, and the compiler need not complain.
        installCommandHandlerLinks({
            .openFilesInEditor = [](const std::vector<std::string>& paths) {
                commands::openFilesInEditor(commands::BrowserServices::application(), paths);
            },
            .setRating = [](int rating, const std::string& path) {
                commands::setRating(commands::BrowserServices::application(), rating, path);
            },
            .addDirToFavorites = [] { commands::addDirToFavorites(commands::BrowserServices::application()); },
            .removeDirFromFavorites = [] { commands::removeDirFromFavorites(commands::BrowserServices::application()); },
            .hideBrowserStatusBar = [] { commands::hideBrowserStatusBar(commands::BrowserServices::application()); },
            .hideEditorStatusBar = [] { commands::hideEditorStatusBar(); },
        });
        ProcessingStatus::install({
            .canProcess = [] { return AppStatus::instance().canProcess(); },
            .checkReady = [] { return AppStatus::instance().checkProcessingReady(); },
            .reportGpuError = [](const std::string& text) { AppStatus::instance().reportGpuError(text); },
            .reportMemoryError = [](const std::string& text) { AppStatus::instance().reportMemoryError(text); },
            .reportProfileError = [](const std::string& text) { AppStatus::instance().reportProfileError(text); },
        });
        // The repository is passed as a function, so it is looked up when a session hook runs, not
        // here. The explicit return type keeps the result a reference; without it the lambda would
        // return by value.
        SessionServices::install(
            sessionServicesOver([]() -> const CatalogRepository& { return CatalogRepository::instance(); }));
        // Static, so the handle outlives this call and lasts until the program's static objects
        // are destroyed.
        static const rx::Disposable waitShown = GpuCompileDialog::showWhileDevicesPrepare();
    });
}

} // namespace lumivant
