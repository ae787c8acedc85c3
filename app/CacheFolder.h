#pragma once
// The program's cache folder: what it makes again when lost (the record of the driver's compiled
// kernels), apart from the application-data folder of app/Paths.h, which holds what it keeps.
#include <string>

namespace lumivant::paths {

// Generic cache location ($XDG_CACHE_HOME, else ~/.cache) + "/lumivant/" + bundleId(); created.
// Needs no QCoreApplication.
std::string cacheDir();

} // namespace lumivant::paths
