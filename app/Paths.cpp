/*
 * Builds each path by appending to one of two roots, the executable's folder or the user's generic
 * data folder, so a change to a root moves what lies below it. Nothing is cached: a call asks Qt
 * for the root again and, for a writable folder, checks its parents on the disk along the way.
 * Functions that name a file in the data folder create the folder but not the file.
 */
#include "app/Paths.h"

#include "catalog/FsUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <filesystem>
#include <iostream>
#include <system_error>

namespace lumivant::paths {

namespace {

constexpr const char* kBundleId = "com.lumivant.desktop";
constexpr const char* kProfileUpdaterName = "lumivant-profile-updater";

// Creates the folder with its parents when nothing exists at the path; errors are ignored on
// purpose: whoever opens a file there reports the failure.
const std::string& ensureDirectory(const std::string& path) {
    fsutil::ensureDirectory(path);
    // The reference is to the caller's own argument, often a temporary: it must be copied within
    // the same expression, as the functions below do by returning std::string.
    return path;
}

// The toolkit's own existence check and recursive creation.
const std::string& ensureDirectoryWithQt(const std::string& path) {
    const QString qpath = QString::fromStdString(path);
    if (!QDir(qpath).exists()) {
        QDir().mkpath(qpath);
    }
    return path;
}

} // namespace

std::string bundleId() { return kBundleId; }
std::string bundleIdV7() { return bundleId() + ".v7"; }

std::string bundleDir() {
    // applicationDirPath needs the application object. Without one the result is empty, and the
    // paths built on it start at the file system's root, as in "/Contents/Resources".
    if (QCoreApplication::instance() == nullptr) {
        return {};
    }
    return QCoreApplication::applicationDirPath().toStdString();
}

std::string resourcesDir() { return bundleDir() + "/Contents/Resources"; }
std::string iccDir() { return resourcesDir() + "/icc"; }
std::string configDir() { return resourcesDir() + "/config"; }
std::string brandedPresetsDir() { return resourcesDir() + "/branded_presets"; }
std::string profileUpdaterPath() { return bundleDir() + "/Contents/apps/" + kProfileUpdaterName; }
std::string iccProfilePath(const std::string& fileName) { return iccDir() + "/" + fileName; }

std::string appDataDir() {
    const std::string base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
    return ensureDirectory(base + "/lumivant" + "/" + bundleId());
}

std::string logsDir() { return ensureDirectory(ensureDirectoryWithQt(appDataDir() + "/logs")); }
std::string logFilePath() { return logsDir() + "/" + "lumivant.log"; }
std::string presetsDir() { return ensureDirectory(appDataDir() + "/presets"); }
std::string userPresetsDir() { return ensureDirectory(presetsDir() + "/user"); }
std::string importedPresetsDir() { return ensureDirectory(presetsDir() + "/imported"); }
std::string gpuCacheDir() { return ensureDirectoryWithQt(appDataDir() + "/gpu_cache"); }

std::string kernelCacheDir() {
    std::string dir = gpuCacheDir();
    std::cout << dir << std::endl;
    return dir;
}

std::string settingsFile() { return appDataDir() + "/settings.json"; }
std::string lifecycleFile() { return appDataDir() + "/lifecycle.json"; }
std::string favoritesFile() { return appDataDir() + "/favorites.json"; }
std::string catalogDir() { return ensureDirectory(appDataDir() + "/catalog/v1"); }

std::vector<std::string> requiredDirs() {
    std::vector<std::string> missing;
    for (const std::string& dir : {resourcesDir(), iccDir(), configDir()}) {
        std::error_code ec;
        // The error_code overload keeps a failed query from throwing. Existence is all that is
        // tested, so a plain file of that name passes too.
        if (!std::filesystem::exists(std::filesystem::path(dir), ec)) {
            missing.push_back(dir);
        }
    }
    return missing;
}

} // namespace lumivant::paths
