#include "app/CacheFolder.h"

#include "app/Paths.h"
#include "catalog/FsUtil.h"

#include <QStandardPaths>

namespace lumivant::paths {

std::string cacheDir() {
    const std::string folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString() + "/lumivant/" + bundleId();
    fsutil::ensureDirectory(folder); // a failure shows when a file is written there
    return folder;
}

} // namespace lumivant::paths
