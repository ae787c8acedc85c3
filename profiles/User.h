#pragma once
// The owner of the user's profile stores and the authority on where profile files and their
// cache files lie: the user data folder (per user, derived from the bundle identifier) with the
// stores in it and the LUT folders below it. Held by shared pointer; safe to use from any
// thread after construction.
#include <memory>
#include <string>

namespace lumivant::platform {

namespace film {
class ProfileStorage;
}
namespace print {
class ProfileStorage;
}
namespace camera {
class ProfileStorage;
}

namespace unixos {
// The platform part: the user data folder is the user's generic data location (XDG data home)
// + "/lumivant/" + the bundle identifier.
class UserHolder {
public:
    UserHolder(const std::string& bundleId, const std::string& secondary, bool preferencesReadOnly);
    const std::string& userDataFolder() const { return userDataFolder_; }
    bool preferencesReadOnly() const { return preferencesReadOnly_; }

private:
    std::string userDataFolder_;
    bool preferencesReadOnly_;
};
} // namespace unixos

class UserHolder : public std::enable_shared_from_this<UserHolder> {
public:
    // Bit values of the flags word: each selects a read-only mode.
    static constexpr int kPreferencesReadOnly = 2;
    static constexpr int kProfileStoresReadOnly = 4; // film and print stores
    static constexpr int kCameraStoreReadOnly = 8;

    UserHolder(const std::string& bundleId, int flags);
    virtual ~UserHolder();

    virtual std::string userDataFolder() const;
    int flags() const { return flags_; }

private:
    int flags_;
    std::shared_ptr<unixos::UserHolder> impl_;
};

class User : public UserHolder {
public:
    // Creates the camera, film and print stores in the user data folder with the modes of
    // `flags`. A writable store refreshes its database here, which can take a while.
    User(const std::string& bundleId, int flags);
    ~User() override;

    // "/LUTs/camera", "/LUTs/film", "/LUTs/print" after the user data folder, or alone when
    // `relative` (the form of the stores' local paths).
    virtual std::string cameraLutFolder(bool relative = false) const;
    virtual std::string cameraLutCacheFolder() const;
    virtual std::string filmLutFolder(bool relative = false) const;
    virtual std::string filmLutCacheFolder() const;
    virtual std::string printLutFolder(bool relative = false) const;
    virtual std::string printLutCacheFolder() const;

    film::ProfileStorage& filmProfileStorage() const { return *film_; }
    print::ProfileStorage& printProfileStorage() const { return *print_; }
    camera::ProfileStorage& cameraProfileStorage() const { return *camera_; }

private:
    std::shared_ptr<film::ProfileStorage> film_;
    std::shared_ptr<print::ProfileStorage> print_;
    std::shared_ptr<camera::ProfileStorage> camera_;
};

} // namespace lumivant::platform
