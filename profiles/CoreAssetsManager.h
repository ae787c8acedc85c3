#pragma once
// The film-profile catalogue shown to the user: the film profiles of the user's film store in store
// order, sorted into nine fixed film types by words in their tags, and the print transforms of the
// colour-transform registry. It answers which profiles exist, the captions of ids and the ids of
// captions, the default ids, and puts an edit state's film and print profile into effect.
//
// `init` (re)loads it on the GUI thread, at start-up and after each profile update, while render
// and export threads read it: readers take the current immutable snapshot under a shared lock, a
// load builds a new one and swaps it in. Publication goes to the subscribers of the moment only.
#include "app/Subject.h"
#include "profiles/MLutRegistry.h"
#include "profiles/ProfileMetadata.h"

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace lumivant {

struct State;
class ProfileContext;
namespace platform {
class User;
}

// What the catalogue publishes after each load: its film profiles, then its print transforms.
struct FilmProfilesState {
    std::vector<ProfileMetadata> films;
    std::vector<mlut_registry::entry> prints;
};

class CoreAssetsManager {
public:
    using ProfileEntry = std::pair<std::string, std::string>; // id, caption

    static constexpr const char* kAllFilms = "All Films";
    static constexpr const char* kColorNegative = "Color Negative";
    static constexpr const char* kMotionPicture = "Motion Picture";
    static constexpr const char* kColorPositive = "Color Positive";
    static constexpr const char* kBlackAndWhite = "Black & White";
    static constexpr const char* kInstant = "Instant";
    static constexpr const char* kExotic = "Exotic";
    static constexpr const char* kCross = "Cross";
    static constexpr const char* kUnsorted = "Unsorted";

    // The process's catalogue, created on first use over the user of paths::bundleIdV7() (stores
    // opened read-only) and the process's registry; also installed as the edit state's catalogue.
    static CoreAssetsManager& instance();

    // A catalogue over these stores and this registry, with empty lists.
    CoreAssetsManager(std::shared_ptr<platform::User> user, mlut_registry& registry);
    ~CoreAssetsManager();
    CoreAssetsManager(const CoreAssetsManager&) = delete;
    CoreAssetsManager& operator=(const CoreAssetsManager&) = delete;

    // loadFilmProfiles, loadPrintProfiles, tell reloadedSubject() (start-up runs
    // "ck.global.ReinitReloadedProfiles" from it), publish.
    void init();
    // Refills the film profiles and the categories from the film store, swapped in as one. An
    // empty store logs "Film profiles not found" and leaves no profiles in any category.
    void loadFilmProfiles();
    void buildCategories();
    // Rebuilds the registry from the print store (unless the store lists nothing) and copies it.
    void loadPrintProfiles();
    // Emits the catalogue to the current subscribers, on the calling thread.
    void publish() const;
    rx::PublishSubject<FilmProfilesState>& filmProfilesSubject() { return subject_; }
    // Each init() tells it, before the publication, whether the reloaded catalogue holds film profiles.
    rx::PublishSubject<bool>& reloadedSubject() { return reloaded_; }

    bool hasFilmProfiles() const;
    // The nine film types in display order, always all of them.
    const std::vector<std::string>& filmTypes() const;
    // A copy of the (id, caption) pairs of a film type in store order; empty for unknown names.
    std::vector<ProfileEntry> filmProfilesOfType(const std::string& type) const;
    std::vector<ProfileMetadata> filmProfiles() const;
    std::vector<mlut_registry::entry> printProfiles() const;

    static std::string defaultFilmProfileId() { return "adox-color-implosion-100"; }
    static std::string defaultPrintProfileId() { return mlut_registry::kPaperId; }

    // First match in list order, exact comparison; "" when nothing matches.
    std::string filmCaptionById(const std::string& id) const;
    std::string filmIdByCaption(const std::string& caption) const;
    std::string printCaptionById(const std::string& id) const;
    std::string printIdByCaption(const std::string& caption) const;

    // Fills the empty film and print ids of a state read from a preset from the captions it names.
    void resolvePresetProfiles(State& state, const std::string& filmCaption, const std::string& printCaption) const;
    // Resolves the state's film and print ids against the stores and the registry; never fails
    // (an unresolved id stays without file paths).
    void applyProfiles(State& state) const;
    void applyFilmProfile(State& state) const;
    void applyPrintProfile(State& state) const;

    const std::shared_ptr<platform::User>& user() const { return user_; }
    // The folder of the user's stores and downloaded profiles (handed to the profile updater).
    std::string userDataFolder() const;
    // The user's folders, film store and this registry, as the edit state's profile setters see them.
    std::shared_ptr<const ProfileContext> profileContext() const { return context_; }

    // The film type that tags sort into (never "All Films").
    static const char* categoryOf(const std::string& tags);
    // Films by type, "All Films" included, each list in the films' order.
    static std::map<std::string, std::vector<ProfileEntry>> categoriesOf(const std::vector<ProfileMetadata>& films);

    // One whole catalogue: the film profiles, their categories and the print transforms of one
    // load. Readers that need several answers that agree take one snapshot and read it.
    struct Snapshot {
        std::vector<ProfileMetadata> films;
        std::map<std::string, std::vector<ProfileEntry>> categories;
        std::vector<mlut_registry::entry> prints;
    };
    std::shared_ptr<const Snapshot> snapshot() const;

private:
    using Lists = Snapshot;
    std::shared_ptr<const Lists> lists() const;
    template <class Change> void change(Change&& change);

    std::shared_ptr<platform::User> user_;
    mlut_registry& registry_;
    std::shared_ptr<const ProfileContext> context_;
    rx::PublishSubject<FilmProfilesState> subject_;
    rx::PublishSubject<bool> reloaded_;
    mutable std::shared_mutex mutex_;
    std::shared_ptr<const Lists> lists_;
};

} // namespace lumivant
