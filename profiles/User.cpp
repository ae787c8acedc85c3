/*
 * Works out the user data folder and opens the camera, film and print stores in it. The base class
 * must be complete first, because the User constructor asks it for the folder and hands that to
 * each store. The LUT folder methods append fixed suffixes to the same path.
 */
#include "profiles/User.h"

#include "state/LutFolders.h"
#include "profiles/src/camera/ProfileStorage.h"
#include "profiles/src/film/ProfileStorage.h"

#include <QStandardPaths>

namespace lumivant::platform {

// The second argument is ignored. With the data location /home/u/.local/share and the identifier
// app, the folder is /home/u/.local/share/lumivant/app.
unixos::UserHolder::UserHolder(const std::string& bundleId, const std::string& /*secondary*/, bool preferencesReadOnly)
    : userDataFolder_(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() +
                      "/lumivant/" + bundleId),
      preferencesReadOnly_(preferencesReadOnly) {}

// Only the preferences bit is taken out here. The whole word is kept, and the User constructor
// tests the store bits itself.
UserHolder::UserHolder(const std::string& bundleId, int flags)
    : flags_(flags), impl_(std::make_shared<unixos::UserHolder>(bundleId, std::string{}, (flags & kPreferencesReadOnly) != 0)) {}

UserHolder::~UserHolder() = default;

std::string UserHolder::userDataFolder() const {
    return impl_->userDataFolder();
}

User::User(const std::string& bundleId, int flags) : UserHolder(bundleId, flags) {
    // During construction this virtual call does not reach an override in a class derived from
    // User, so the stores get the folder held by the base.
    const std::string folder = userDataFolder();
    // Flags of 12 (8 + 4) make all three stores read-only and leave preferences writable.
    camera_ = std::make_shared<camera::ProfileStorage>(folder, (flags & kCameraStoreReadOnly) != 0);
    film_ = std::make_shared<film::ProfileStorage>(folder, (flags & kProfileStoresReadOnly) != 0);
    print_ = std::make_shared<print::ProfileStorage>(folder, (flags & kProfileStoresReadOnly) != 0);
}

User::~User() = default;

namespace {
// No separator is added between the folder and the suffix, so the suffix has to bring its own
// leading slash.
std::string folder(const User& user, const char* suffix, bool relative) {
    return relative ? std::string(suffix) : user.userDataFolder() + suffix;
}
} // namespace

std::string User::cameraLutFolder(bool relative) const {
    return folder(*this, lut_folders::camera, relative);
}
std::string User::cameraLutCacheFolder() const {
    return folder(*this, lut_folders::cameraCache, false);
}
std::string User::filmLutFolder(bool relative) const {
    return folder(*this, lut_folders::film, relative);
}
std::string User::filmLutCacheFolder() const {
    return folder(*this, lut_folders::filmCache, false);
}
std::string User::printLutFolder(bool relative) const {
    return folder(*this, lut_folders::print, relative);
}
std::string User::printLutCacheFolder() const {
    return folder(*this, lut_folders::printCache, false);
}

} // namespace lumivant::platform
