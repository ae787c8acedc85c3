#include "profiles/CoreAssetsManager.h"

#include "app/Log.h"
#include "app/Paths.h"
#include "commands/CommandManager.h"
#include "profiles/User.h"
#include "profiles/src/film/ProfileStorage.h"

#include <mutex>

namespace lumivant {

namespace {
constexpr std::string_view kTag = "[Core Assets]";

template <typename Storage>
std::vector<ProfileMetadata> loadProfiles(Storage& storage) {
    std::vector<ProfileMetadata> profiles;
    for (const std::string& id : storage.list()) {
        auto profile = storage.getProfile(id, -1);
        if (profile) {
            profiles.push_back(std::move(*profile));
        } else {
            log(levels::error, kTag, "Film profile can't be initialized: " + id, profile.error().message());
        }
    }
    return profiles;
}

std::string captionOf(const std::vector<ProfileMetadata>& list, const std::string& id) {
    for (const ProfileMetadata& entry : list) {
        if (entry.id == id) {
            return entry.caption;
        }
    }
    return {};
}

std::string idOf(const std::vector<ProfileMetadata>& list, const std::string& caption) {
    for (const ProfileMetadata& entry : list) {
        if (entry.caption == caption) {
            return entry.id;
        }
    }
    return {};
}
} // namespace

CoreAssetsManager& CoreAssetsManager::instance() {
    static CoreAssetsManager manager([] {
        log(levels::info, kTag, "Init user with", paths::bundleIdV7());
        // The application only reads the stores; the profile updater writes them.
        return std::make_shared<platform::User>(
            paths::bundleIdV7(), platform::UserHolder::kProfileStoresReadOnly | platform::UserHolder::kCameraStoreReadOnly);
    }());
    return manager;
}

CoreAssetsManager::CoreAssetsManager(std::shared_ptr<platform::User> user) : user_(std::move(user)) {}
CoreAssetsManager::~CoreAssetsManager() = default;

void CoreAssetsManager::init() {
    FilmProfilesState loaded;
    loaded.films = loadProfiles(user_->filmProfileStorage());
    loaded.prints = loadProfiles(user_->printProfileStorage());
    if (loaded.films.empty()) {
        log(levels::warning, kTag, "Film profiles not found");
    }
    {
        std::unique_lock lock(mutex_);
        state_ = loaded;
    }
    CommandManager::instance().execute("ck.global.ReinitReloadedProfiles", CommandArgs{});
    subject_.onNext(loaded);
}

bool CoreAssetsManager::hasFilmProfiles() const {
    std::shared_lock lock(mutex_);
    return !state_.films.empty();
}

std::string CoreAssetsManager::userDataFolder() const { return user_->userDataFolder(); }

std::string CoreAssetsManager::filmCaptionById(const std::string& id) const {
    std::shared_lock lock(mutex_);
    return captionOf(state_.films, id);
}

std::string CoreAssetsManager::printCaptionById(const std::string& id) const {
    std::shared_lock lock(mutex_);
    return captionOf(state_.prints, id);
}

std::string CoreAssetsManager::filmIdByCaption(const std::string& caption) const {
    std::shared_lock lock(mutex_);
    return idOf(state_.films, caption);
}

std::string CoreAssetsManager::printIdByCaption(const std::string& caption) const {
    std::shared_lock lock(mutex_);
    return idOf(state_.prints, caption);
}

FilmProfilesState CoreAssetsManager::state() const {
    std::shared_lock lock(mutex_);
    return state_;
}

} // namespace lumivant
