#pragma once
// The film-profile catalogue shown to the user: the film and print profiles of the user's
// stores, loaded at start-up and again after the profile updater has run. So far it holds what
// start-up and the profile updater need: loading, the lookups by id and caption, the default ids
// and the user object whose folder the updater fills. Readers may be on any thread; init runs on
// the GUI thread.
#include "app/Subject.h"
#include "profiles/ProfileMetadata.h"

#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace lumivant {

namespace platform {
class User;
}

struct FilmProfilesState {
    std::vector<ProfileMetadata> films;  // store order
    std::vector<ProfileMetadata> prints; // store order
};

class CoreAssetsManager {
public:
    // Created on first use: logs "Init user with" and the user-data identifier and opens the
    // user's stores read-only.
    static CoreAssetsManager& instance();

    // Loads the film and print profiles, executes "ck.global.ReinitReloadedProfiles" and
    // publishes the new state.
    void init();

    bool hasFilmProfiles() const;
    // The folder of the user's profile stores and downloaded profiles.
    std::string userDataFolder() const;
    platform::User& user() const { return *user_; }

    std::string filmCaptionById(const std::string& id) const;
    std::string printCaptionById(const std::string& id) const;
    std::string filmIdByCaption(const std::string& caption) const;
    std::string printIdByCaption(const std::string& caption) const;
    static std::string defaultFilmProfileId() { return "adox-color-implosion-100"; }
    static std::string defaultPrintProfileId() { return "kodak:endura-glossy:paper"; }

    FilmProfilesState state() const;
    rx::PublishSubject<FilmProfilesState>& filmProfilesSubject() { return subject_; }

    explicit CoreAssetsManager(std::shared_ptr<platform::User> user);
    ~CoreAssetsManager();

private:
    std::shared_ptr<platform::User> user_;
    mutable std::shared_mutex mutex_;
    FilmProfilesState state_;
    rx::PublishSubject<FilmProfilesState> subject_;
};

} // namespace lumivant
