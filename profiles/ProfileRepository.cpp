/*
 * Loads the installed setting lists of each effect and answers lookups in them.
 * load_profile_repository builds one path per kind, has read_profile_list fill a fresh list from
 * it, and keeps the list only if the read succeeded. listFor then picks a list by kind with a
 * fallback to the kind-less one, and findById or findEqual picks an item from it. The id index is
 * derived from the items, so it must be rebuilt whenever they change. The templates are
 * instantiated at the end for the four effects.
 */
#include "profiles/ProfileRepositoryJson.h" // cereal's JSON archive before anything that may include RapidJSON

#include "app/JsonGuard.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "gpu/Hash.h"
#include "state/Equality.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <sstream>

namespace lumivant::states {

namespace {
constexpr std::string_view kProfileRepositoryTag = "[Profiles]";

// Carries its own trailing underscore, so the kind-less file gets the name "index_film.json"
// without a doubled separator.
const char* kindWord(std::int32_t kind) {
    switch (kind) {
    case ProfileKind::cinematic: return "cinematic_";
    case ProfileKind::photo: return "photo_";
    default: return "";
    }
}

Error notFound() { return Error(make_error_code(error_code::not_found), std::string()); }
} // namespace

namespace detail {

template <class Item, const char* Name, const char* Group>
std::expected<Item, Error> ProfileList<Item, Name, Group>::findById(const std::string& id) const {
    const auto found = id_index.find(fnv1a_hash(id));
    // The position is checked against the list as well, because `profiles` is public and may have
    // shrunk since the last rebuildIndex.
    if (found == id_index.end() || found->second >= profiles.size()) {
        return std::unexpected(notFound());
    }
    return profiles[found->second];
}

template <class Item, const char* Name, const char* Group>
std::expected<Item, Error> ProfileList<Item, Name, Group>::findEqual(const Item& item) const {
    // A linear search, since tolerant equality can't be looked up by hash. With several matches
    // the first in display order is returned, whereas findById gives the last of equal ids.
    const auto found = std::find_if(profiles.begin(), profiles.end(),
                                    [&](const Item& candidate) { return candidate.profile == item.profile; });
    if (found == profiles.end()) {
        return std::unexpected(notFound());
    }
    return *found;
}

template <class Item, const char* Name, const char* Group> void ProfileList<Item, Name, Group>::rebuildIndex() {
    id_index.clear();
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        id_index[fnv1a_hash(profiles[i].id)] = i; // a later equal id wins
    }
}

} // namespace detail

// Every failure, whether refused by the guard or thrown by the archive, is returned as io_failed,
// so callers need no handler for damaged content.
template <class List> Error read_profile_list(List& list, std::istream& stream) {
    try {
        // Read with a bound and checked before parsing: a damaged file must not overflow the stack.
        const json_guard::Limits limits;
        // One byte more than the limit is requested, so that a file that is too long yields a text
        // over maxBytes and can be told from one of exactly maxBytes. A shorter file sets the
        // stream's fail bit, which is harmless here as gcount gives the length.
        std::string text(static_cast<std::size_t>(limits.maxBytes) + 1, '\0');
        stream.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(stream.gcount()));
        if (auto refused = json_guard::check(text, limits)) {
            return Error(make_error_code(error_code::io_failed), *refused);
        }
        // The difference in length is the size of the byte order mark: with a three-byte mark 103
        // bytes become 100, and without one nothing is erased.
        text.erase(0, text.size() - json_guard::withoutByteOrderMark(text).size());
        std::istringstream in(std::move(text));
        cereal::JSONInputArchive archive(in);
        // The root member is named after the group the list was made with, not after the file's.
        const std::string root = list.group_name;
        archive(cereal::make_nvp(root.c_str(), list));
        // Reached only after a complete read; before this, findById doesn't find the items just
        // read.
        list.rebuildIndex();
    } catch (const std::exception& failure) {
        return Error(make_error_code(error_code::io_failed), failure.what());
    }
    return Error(make_error_code(error_code::ok), std::string());
}

// Grain with the cinematic kind gives ".../profiles/grain/index_cinematic_film.json"; FilmDamage
// without a kind gives ".../profiles/damage/index_dirt.json".
template <class T> std::string profile_index_path(const std::string& bundleDir, std::int32_t kind) {
    using List = profile_list_t<T>;
    return bundleDir + "/Contents/Resources/profiles/" + List::name_constant + "/index_" + kindWord(kind) +
           List::group_constant + ".json";
}

template <class T> profile_map_t<T> load_profile_repository(const std::string& bundleDir) {
    profile_map_t<T> lists;
    for (const std::int32_t kind : {ProfileKind::none, ProfileKind::cinematic, ProfileKind::photo}) {
        const std::string path = profile_index_path<T>(bundleDir, kind);
        // The handler sits inside the loop, so a failure in one kind doesn't keep the others from
        // loading.
        try {
            std::ifstream file(path, std::ios::binary);
            if (!file) {
                continue; // not installed: the kind falls back to the kind-less list
            }
            // A new list for each kind, so nothing from a failed read carries over into the next.
            profile_list_t<T> list;
            const Error read = read_profile_list(list, file);
            if (read) {
                // A half-read list would hide the kind-less fallback; leave the kind out instead.
                log(levels::error, kProfileRepositoryTag, "Profile repository can't be read:", path, read.message());
                continue;
            }
            lists.insert_or_assign(kind, std::move(list));
        } catch (const std::exception& failure) {
            log(levels::error, kProfileRepositoryTag, "Profile repository can't be read:", path, failure.what());
        }
    }
    return lists;
}

template <class T> profile_map_t<T> load_profile_repository() { return load_profile_repository<T>(paths::bundleDir()); }

template <class T> const profile_repository<T>& profile_repository<T>::instance() {
    // Loaded once per effect and not retried: a kind that was missing or unreadable at first use
    // stays absent until the process ends.
    static const profile_repository repository(load_profile_repository<T>());
    return repository;
}

// If only the kind-less and cinematic lists were loaded, a request for photo gets the kind-less
// one. An unknown kind falls back the same way.
template <class T> std::expected<profile_list_t<T>, Error> profile_repository<T>::listFor(std::int32_t kind) const {
    auto found = lists_.find(kind);
    if (found == lists_.end() && kind != ProfileKind::none) {
        found = lists_.find(ProfileKind::none);
    }
    if (found == lists_.end()) {
        return std::unexpected(Error(make_error_code(error_code::not_found),
                                     format_error_message("Could not find profile repository: %s",
                                                          list_type::group_constant)));
    }
    return found->second;
}

// Supplies the definitions that the header declares as extern templates. Pasting turns Grain into
// GrainProfileName and GrainProfileGroup, so those constants must follow this naming. `serialize`
// is listed for both archives because instantiating the class doesn't instantiate its member
// templates. A new effect needs a line here, one in the header's extern list and a profile_list_of
// specialisation.
#define LUMIVANT_PROFILE_REPOSITORY_INSTANTIATE(T)                                                               \
    template struct detail::ProfileList<detail::ProfileItem<T>, detail::T##ProfileName, detail::T##ProfileGroup>; \
    template class profile_repository<T>;                                                                      \
    template Error read_profile_list(profile_list_t<T>&, std::istream&);                                       \
    template std::string profile_index_path<T>(const std::string&, std::int32_t);                              \
    template profile_map_t<T> load_profile_repository<T>(const std::string&);                                  \
    template profile_map_t<T> load_profile_repository<T>();                                                    \
    template void profile_list_t<T>::serialize(cereal::JSONOutputArchive&, std::uint32_t);                     \
    template void profile_list_t<T>::serialize(cereal::JSONInputArchive&, std::uint32_t)
LUMIVANT_PROFILE_REPOSITORY_INSTANTIATE(Bloom);
LUMIVANT_PROFILE_REPOSITORY_INSTANTIATE(Grain);
LUMIVANT_PROFILE_REPOSITORY_INSTANTIATE(Halation);
LUMIVANT_PROFILE_REPOSITORY_INSTANTIATE(FilmDamage);

} // namespace lumivant::states
