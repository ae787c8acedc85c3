/*
 * Loads film and print profiles from a user's stores into one set of lists and answers lookups by
 * id, caption and film type from it. Films go straight from their store into the lists, together
 * with their sorting into types; prints go through the registry first, and the lists take a copy
 * of what it then holds, built-in entries included. Lookups walk the lists from the front and hand
 * back copies, so their results outlive the next load. Until a load has run the lists are empty
 * and lookups find nothing.
 */
#include "profiles/CoreAssetsManager.h"

#include "app/Log.h"
#include "app/Paths.h"
#include "profiles/User.h"
#include "profiles/UserProfileContext.h"
#include "profiles/src/film/ProfileStorage.h"
#include "state/State.h"

#include <algorithm>
#include <mutex>

namespace lumivant {

namespace {

constexpr std::string_view kCoreAssetsManagerTag = "[Core Assets]";
// Every store of the application is read-only (the updater writes them): film and print, camera.
constexpr int kUserFlags = 14;

// The edit state's catalogue: captions and ids of the application's catalogue.
class InstalledCatalogue final : public ProfileCatalogue {
public:
    // Keeps only a reference, so the manager must outlive this adapter; instance() pairs it with a
    // static object.
    explicit InstalledCatalogue(const CoreAssetsManager& manager) : manager_(manager) {}
    std::string filmCaptionById(const std::string& id) const override { return manager_.filmCaptionById(id); }
    std::string printCaptionById(const std::string& id) const override { return manager_.printCaptionById(id); }
    std::string filmIdByCaption(const std::string& caption) const override { return manager_.filmIdByCaption(caption); }
    std::string printIdByCaption(const std::string& caption) const override { return manager_.printIdByCaption(caption); }
    std::shared_ptr<const ProfileContext> profileContext() const override { return manager_.profileContext(); }

private:
    const CoreAssetsManager& manager_;
};

// Case-sensitive substring test without word borders: "slide" is found in "slides" too, but not in
// "Slide".
bool contains(const std::string& text, std::string_view word) { return text.find(word) != std::string::npos; }

// Linear search that compares key(item) with the wanted text and returns a copy of answer(item),
// or "" at the end of the list.
template <class List, class Key>
std::string firstMatch(const List& list, Key key, const std::string& wanted, std::string (*answer)(const typename List::value_type&)) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& item) { return key(item) == wanted; });
    return found == list.end() ? std::string() : answer(*found);
}

} // namespace

CoreAssetsManager& CoreAssetsManager::instance() {
    // The initialiser runs once, even when several threads arrive together. Nothing called from
    // inside it may call instance() again, since re-entering the initialisation of a static is
    // undefined.
    static CoreAssetsManager& manager = [] () -> CoreAssetsManager& {
        log(levels::info, kCoreAssetsManagerTag, "Init user with", paths::bundleIdV7());
        static CoreAssetsManager created(std::make_shared<platform::User>(paths::bundleIdV7(), kUserFlags),
                                         mlut_registry::instance());
        // The adapter refers to `created`, so it can only be installed once that object is fully
        // built.
        installProfileCatalogue(std::make_shared<InstalledCatalogue>(created));
        return created;
    }();
    return manager;
}

// Members are initialised in the header's order, so user_ is set before context_ reads it; the
// parameter has been moved from by then. lists_ starts as an empty set and not as null, because
// readers dereference it without a check.
CoreAssetsManager::CoreAssetsManager(std::shared_ptr<platform::User> user, mlut_registry& registry)
    : user_(std::move(user)),
      registry_(registry),
      context_(std::make_shared<UserProfileContext>(user_, registry_)),
      lists_(std::make_shared<const Lists>()) {}

CoreAssetsManager::~CoreAssetsManager() = default;

// The lock covers only the copy of the pointer. The caller then reads without a lock, and its
// shared pointer keeps that set alive even if a load replaces it meanwhile.
std::shared_ptr<const CoreAssetsManager::Lists> CoreAssetsManager::lists() const {
    std::shared_lock lock(mutex_);
    return lists_;
}

std::shared_ptr<const CoreAssetsManager::Snapshot> CoreAssetsManager::snapshot() const { return lists(); }

// Loads run on one thread at a time (the GUI thread); the lock only orders them against readers.
template <class Change> void CoreAssetsManager::change(Change&& change) {
    // The edit is made on a private copy outside the lock, so a slow change holds up no reader.
    // Two changes at once would both start from the same set and the later swap would drop the
    // earlier one, hence the single loading thread.
    auto next = std::make_shared<Lists>(*lists());
    change(*next);
    std::unique_lock lock(mutex_);
    lists_ = std::move(next);
}

void CoreAssetsManager::init() {
    loadFilmProfiles();
    loadPrintProfiles();
    // Told only after both loads, so a subscriber that reads the catalogue in response finds the
    // new films and prints.
    reloaded_.onNext(hasFilmProfiles());
    publish();
}

void CoreAssetsManager::loadFilmProfiles() {
    platform::film::ProfileStorage& store = user_->filmProfileStorage();
    const std::vector<std::string> ids = store.list();
    std::vector<ProfileMetadata> films;
    // An empty store is logged but does not return early: the swap below still has to clear the
    // old films.
    if (ids.empty()) {
        log(levels::error, kCoreAssetsManagerTag, "Film profiles not found");
    }
    for (const std::string& id : ids) {
        // An unreadable record costs only itself: with three ids and a bad second one, the first
        // and third are kept in that order.
        auto record = store.getProfile(id, -1);
        if (record) {
            films.push_back(std::move(*record));
        } else {
            log(levels::error, kCoreAssetsManagerTag, "Film profile can't be initialized: ", id);
        }
    }
    // The films and their categories are swapped in together, so no reader sees one without the
    // other. An empty store also empties the categories: no view lists profiles that are gone.
    change([&](Lists& lists) {
        // Must come before the move on the next line, which leaves `films` without its records.
        lists.categories = categoriesOf(films);
        lists.films = std::move(films);
    });
}

// The order of the tests decides when tags name several types. "movie negative" is Color Negative,
// because the negative test comes first; "bw negative" fails that test and ends as Black & White.
const char* CoreAssetsManager::categoryOf(const std::string& tags) {
    const bool bw = contains(tags, "bw");
    if (contains(tags, "negative") && !bw) return kColorNegative;
    // Ahead of the black-and-white test, so "bw movie" is Motion Picture, while "bw slide" falls
    // through to Black & White.
    if (contains(tags, "movie")) return kMotionPicture;
    if (!bw && contains(tags, "slide")) return kColorPositive;
    if (bw) return kBlackAndWhite;
    if (contains(tags, "instant")) return kInstant;
    if (contains(tags, "exotic")) return kExotic;
    if (contains(tags, "cross")) return kCross;
    return kUnsorted;
}

// A type that no film sorts into gets no key at all; filmProfilesOfType turns the missing key into
// an empty list.
std::map<std::string, std::vector<CoreAssetsManager::ProfileEntry>>
CoreAssetsManager::categoriesOf(const std::vector<ProfileMetadata>& films) {
    std::map<std::string, std::vector<ProfileEntry>> categories;
    for (const ProfileMetadata& film : films) {
        ProfileEntry entry{film.id, film.caption};
        // The type's list takes a copy first, since the next line moves the entry away.
        categories[categoryOf(film.tags)].push_back(entry);
        categories[kAllFilms].push_back(std::move(entry));
    }
    return categories;
}

// Sorts the films already held again without reading the store; loadFilmProfiles does the same
// sorting within its own swap.
void CoreAssetsManager::buildCategories() {
    change([](Lists& lists) { lists.categories = categoriesOf(lists.films); });
}

void CoreAssetsManager::loadPrintProfiles() {
    platform::print::ProfileStorage& store = user_->printProfileStorage();
    const std::vector<std::string> ids = store.list();
    // With nothing listed the registry keeps its entries. If ids are listed but none can be read,
    // it is rebuilt from an empty list and only the built-in entries remain.
    if (!ids.empty()) {
        std::vector<ProfileMetadata> prints;
        for (const std::string& id : ids) {
            if (auto record = store.getProfile(id, -1)) {
                prints.push_back(std::move(*record)); // an unreadable print profile is left out silently
            }
        }
        registry_.rebuild(prints);
    }
    // Also runs when the store listed nothing, so the lists still receive the registry's present
    // entries.
    change([&](Lists& lists) { lists.prints = registry_.entries(); });
}

void CoreAssetsManager::publish() const {
    // One set is held for both fields, so the films and prints sent out belong together even if a
    // load swaps in between.
    const auto current = lists();
    subject_.onNext(FilmProfilesState{current->films, current->prints});
}

bool CoreAssetsManager::hasFilmProfiles() const { return !lists()->films.empty(); }

// These names double as the keys categoriesOf files films under, so a type added to categoryOf
// must be added here as well.
const std::vector<std::string>& CoreAssetsManager::filmTypes() const {
    static const std::vector<std::string> types{kAllFilms, kColorNegative, kMotionPicture, kColorPositive, kBlackAndWhite,
                                                kInstant,  kExotic,        kCross,         kUnsorted};
    return types;
}

std::vector<CoreAssetsManager::ProfileEntry> CoreAssetsManager::filmProfilesOfType(const std::string& type) const {
    const auto current = lists();
    const auto found = current->categories.find(type);
    return found == current->categories.end() ? std::vector<ProfileEntry>{} : found->second;
}

std::vector<ProfileMetadata> CoreAssetsManager::filmProfiles() const { return lists()->films; }

std::vector<mlut_registry::entry> CoreAssetsManager::printProfiles() const { return lists()->prints; }

std::string CoreAssetsManager::filmCaptionById(const std::string& id) const {
    // The temporary pointer from lists() lives until the end of this whole expression, which keeps
    // the films valid during the search.
    return firstMatch(
        lists()->films, [](const ProfileMetadata& m) { return m.id; }, id,
        +[](const ProfileMetadata& m) { return m.caption; });
}

std::string CoreAssetsManager::filmIdByCaption(const std::string& caption) const {
    return firstMatch(
        lists()->films, [](const ProfileMetadata& m) { return m.caption; }, caption,
        +[](const ProfileMetadata& m) { return m.id; });
}

// Also answers for the registry's built-in entries, since loadPrintProfiles copies them along with
// the store's prints.
std::string CoreAssetsManager::printCaptionById(const std::string& id) const {
    return firstMatch(
        lists()->prints, [](const mlut_registry::entry& e) { return e.id; }, id,
        +[](const mlut_registry::entry& e) { return e.caption; });
}

std::string CoreAssetsManager::printIdByCaption(const std::string& caption) const {
    return firstMatch(
        lists()->prints, [](const mlut_registry::entry& e) { return e.caption; }, caption,
        +[](const mlut_registry::entry& e) { return e.id; });
}

// An id already in the state wins over the caption, and a caption without a match leaves the id
// empty. Film and print are settled independently of each other.
void CoreAssetsManager::resolvePresetProfiles(State& state, const std::string& filmCaption,
                                              const std::string& printCaption) const {
    if (state.film.profile.id.empty()) {
        if (std::string id = filmIdByCaption(filmCaption); !id.empty()) {
            state.film.profile.id = std::move(id);
        }
    }
    if (state.print_options.print_media.profile.id.empty()) {
        if (std::string id = printIdByCaption(printCaption); !id.empty()) {
            state.print_options.print_media.profile.id = std::move(id);
        }
    }
}

void CoreAssetsManager::applyProfiles(State& state) const {
    applyFilmProfile(state);
    applyPrintProfile(state);
}

void CoreAssetsManager::applyFilmProfile(State& state) const {
    // A copy, because the setter receives the whole state as well and a reference into it could
    // change during the call.
    const std::string id = state.film.profile.id;
    (void)State::setFilmProfile(state, id, *context_); // an unknown id keeps the id without paths
}

void CoreAssetsManager::applyPrintProfile(State& state) const {
    const std::string id = state.print_options.print_media.profile.id;
    (void)State::setPrintProfile(state, id, *context_);
}

std::string CoreAssetsManager::userDataFolder() const { return user_->userDataFolder(); }

} // namespace lumivant
