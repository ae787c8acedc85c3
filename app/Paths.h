#pragma once
// Every folder and file the program uses outside the catalog's own tree. Two roots: the bundle
// folder (executable and read-only resources) and the per-user application-data folder
// (everything the program writes). Paths are UTF-8 with "/" separators, built by plain
// concatenation. Functions naming a writable folder create it on every call; a folder that
// cannot be created is not reported (the failure surfaces when a file is opened in it).
#include <string>
#include <vector>

namespace lumivant::paths {

// Reverse-domain identifier of the product; names the application-data folder and is the
// "appId" of the update document.
std::string bundleId();
// bundleId() + ".v7": the film-profile catalogue's user-data identifier.
std::string bundleIdV7();

// Folder of the running executable (needs a QCoreApplication; empty without one).
std::string bundleDir();
std::string resourcesDir();      // bundle + "/Contents/Resources"
std::string iccDir();            // resources + "/icc"
std::string configDir();         // resources + "/config"
std::string brandedPresetsDir(); // resources + "/branded_presets"
std::string profileUpdaterPath(); // bundle + "/Contents/apps/" + helper program name
std::string iccProfilePath(const std::string& fileName); // icc + "/" + fileName

// Generic data location + "/lumivant/" + bundleId(); created.
std::string appDataDir();
std::string logsDir();            // appData + "/logs"; created
std::string logFilePath();        // logs + "/lumivant.log"; creates the logs folder
std::string presetsDir();         // appData + "/presets"; created
std::string userPresetsDir();     // presets + "/user"; created
std::string importedPresetsDir(); // presets + "/imported"; created
std::string gpuCacheDir();        // appData + "/gpu_cache"; created
// Same as gpuCacheDir(); also prints the path and a line end on the standard output.
std::string kernelCacheDir();
std::string settingsFile();   // appData + "/settings.json"; creates appData only
std::string lifecycleFile();  // appData + "/lifecycle.json"; creates appData only
std::string favoritesFile();  // appData + "/favorites.json"; creates appData only
std::string catalogDir();     // appData + "/catalog/v1"; created

// The resources, ICC and configuration folders (in this order) that do not exist.
std::vector<std::string> requiredDirs();

} // namespace lumivant::paths
