#include "state/LutFolders.h"
#include "state/ProfileContext.h"
#include "state/ProfilePaths.h"
#include "state/State.h"

#include <algorithm>
#include <mutex>

namespace lumivant {

namespace {

std::mutex catalogueMutex;
std::shared_ptr<const ProfileCatalogue> catalogueInstance;

// The switches of the built-in "linear" transform, used when the registry hands out no entry.
PrintTransformEntry linearTransform() {
    PrintTransformEntry linear;
    linear.id = "linear";
    linear.caption = "Linear";
    linear.builtin = true;
    linear.normalize = true;
    linear.cached = true;
    return linear;
}

void copyPrintSwitches(State& state, const PrintTransformEntry& entry) {
    state.film.compensate_paper = entry.compensate_paper;
    state.film.profile.normalize = entry.normalize;
    state.print_options.cineon_print_space = entry.cineon_print_space;
}

// A reference read from outside keeps a local path only inside its own LUT folder.
void clearOutsideReference(states::CLutFile& reference, const char* lutFolder) {
    reference.cache_dir_path.clear();
    reference.storage_dir_path.clear();
    reference.is_exist = false;
    if (reference.local_path.empty()) return;
    auto inside = normaliseLocalPath(reference.local_path, lutFolder);
    reference.local_path = inside ? std::move(*inside) : std::string();
}

// There is no lookup of camera profiles by id: the reference is resolved against the files of
// the user's camera LUT folder, links followed as the file system follows them.
void resolveCameraProfile(states::CLutFile& reference, const ProfileContext& user) {
    if (reference.local_path.empty()) return;
    auto resolved = resolveLocalPath(user.userDataFolder(), reference.local_path, platform::lut_folders::camera);
    if (!resolved) {
        reference.local_path.clear();
        return;
    }
    reference.local_path = std::move(*resolved);
    reference.set_storage_dir_path(user.userDataFolder());
    reference.set_cache_dir_path(user.userDataFolder() + platform::lut_folders::cameraCache);
    reference.is_exist = check_file_access(reference.full_path(), access_mode::read).ok();
}

} // namespace

Error State::setFilmProfile(State& state, const std::string& id, const ProfileContext& user) {
    states::CLutFile& reference = state.film.profile;
    reference.id = id;
    reference.set_cache_dir_path(user.filmLutCacheFolder());
    reference.set_storage_dir_path(user.userDataFolder());
    auto record = user.filmProfile(id);
    if (!record) return record.error();
    reference.assign_profile(*record);
    // An empty path would name the storage folder itself, which exists but is no profile file.
    reference.is_exist =
        !reference.local_path.empty() && check_file_access(reference.full_path(), access_mode::read).ok();
    return {};
}

Error State::setPrintProfile(State& state, const std::string& id, const ProfileContext& user) {
    states::CLutFile& reference = state.print_options.print_media.profile;
    reference.id = id;
    const std::vector<PrintTransformEntry> entries = user.printTransforms();
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const PrintTransformEntry& entry) { return entry.id == reference.id; });
    if (!state.print_options.enabled) {
        copyPrintSwitches(state, entries.empty() ? linearTransform() : entries.front());
        return {};
    }
    if (found == entries.end()) {
        reference.is_exist = false;
        return {};
    }
    if (found->builtin || found->lut_path.empty()) {
        reference = states::CLutFile{};
        reference.id = found->id;
    } else {
        // The LUT path is relative to the user data folder for every entry; the entry's flag only
        // says whether its parse is cached in the print cache folder.
        reference.set_storage_dir_path(user.userDataFolder());
        reference.set_cache_dir_path(found->cached ? user.printLutCacheFolder() : std::string());
        reference.set(found->id, found->lut_path);
        reference.is_exist = true;
    }
    copyPrintSwitches(state, *found);
    return {};
}

void State::clearProfilePaths(State& state) {
    for (states::CLutFile* reference :
         {&state.film.profile, &state.print_options.print_media.profile, &state.input.camera.profile}) {
        reference->cache_dir_path.clear();
        reference->storage_dir_path.clear();
    }
}

void State::resolveOutsideProfiles(State& state) {
    clearOutsideReference(state.input.camera.profile, platform::lut_folders::camera);
    clearOutsideReference(state.film.profile, platform::lut_folders::film);
    clearOutsideReference(state.print_options.print_media.profile, platform::lut_folders::print);
    applyProfiles(state);
    const auto catalogue = installedProfileCatalogue();
    if (const auto context = catalogue ? catalogue->profileContext() : nullptr)
        resolveCameraProfile(state.input.camera.profile, *context);
}

void installProfileCatalogue(std::shared_ptr<const ProfileCatalogue> catalogue) {
    std::scoped_lock guard(catalogueMutex);
    catalogueInstance = std::move(catalogue);
}

std::shared_ptr<const ProfileCatalogue> installedProfileCatalogue() {
    std::scoped_lock guard(catalogueMutex);
    return catalogueInstance;
}

void applyProfiles(State& state) {
    const auto catalogue = installedProfileCatalogue();
    const auto context = catalogue ? catalogue->profileContext() : nullptr;
    if (!context) return;
    // Errors are dropped: an unresolved id stays in the state without file paths.
    (void)State::setFilmProfile(state, state.film.profile.id, *context);
    (void)State::setPrintProfile(state, state.print_options.print_media.profile.id, *context);
}

void resolvePresetProfiles(State& state, const std::string& filmCaption, const std::string& printCaption) {
    const auto catalogue = installedProfileCatalogue();
    if (!catalogue) return;
    if (state.film.profile.id.empty()) {
        const std::string id = catalogue->filmIdByCaption(filmCaption);
        if (!id.empty()) state.film.profile.id = id;
    }
    if (state.print_options.print_media.profile.id.empty()) {
        const std::string id = catalogue->printIdByCaption(printCaption);
        if (!id.empty()) state.print_options.print_media.profile.id = id;
    }
}

} // namespace lumivant
