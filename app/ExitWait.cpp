#include "app/ExitWait.h"

#include "app/Log.h"
#include "catalog/CatalogRepository.h"
#include "session/EditorSession.h"

#include <chrono>

namespace lumivant {

void waitForBackgroundWorkBeforeExit() {
    if (!EditorSession::instance().waitForBackgroundWork(std::chrono::seconds(5))) {
        log(levels::warning, "[App]", "Background work still running at exit");
    }
    // Changes kept while another program held the catalog's lock get a last while to be stored;
    // what is still kept after it is written out, change by change, as the catalog closes. A catalog
    // never opened (a program closed before its browser came up) has none and stays closed.
    const CatalogRepository* catalog = CatalogRepository::madeInstance();
    if (catalog != nullptr && !catalog->waitForPendingWrites(std::chrono::seconds(5))) {
        log(levels::error, "[App]", "Catalog changes not stored at exit:", catalog->pendingWrites());
    }
}

} // namespace lumivant
