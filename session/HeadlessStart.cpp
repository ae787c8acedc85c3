/*
 * Loads the settings, then the core assets, and last installs the session services with the
 * caller's default State.
 */
#include "session/HeadlessStart.h"

#include "app/Settings.h"
#include "profiles/CoreAssetsManager.h"
#include "session/SessionServices.h"

#include <utility>

namespace lumivant {

void startHeadlessServices(std::function<State()> productState) {
    Settings& settings = Settings::instance();
    // Set first, so the rule already holds while the settings load.
    settings.filesReadOnly = true;
    settings.loadAll();
    CoreAssetsManager::instance().init();
    SessionServiceHooks hooks;
    hooks.productState = std::move(productState);
    SessionServices::install(std::move(hooks));
}

} // namespace lumivant
