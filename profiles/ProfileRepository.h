#pragma once
// Ready-made named settings of the bloom, grain, halation and film-damage tools. Each effect has
// index files installed with the application (Contents/Resources/profiles/<name>/), one per kind
// of use; the repository of an effect reads them once, on first use, and is only read afterwards.
// Every lookup hands out a copy, so a caller may change what it receives.
//
//   auto& grain = profile_repository<states::Grain>::instance();
//   auto list = grain.listFor(states::ProfileKind::none);      // or an Error 602
//   auto fine = list->findById("grain-fine-35mm");             // or an Error 602
#include "gpu/Error.h"
#include "state/FilmDamage.h"
#include "state/Grain.h"
#include "state/LightSections.h"

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace lumivant::states {

// The kind of use an index file is made for; files are tried in this order.
namespace ProfileKind {
inline constexpr std::int32_t none = -1; // the kind-less file
inline constexpr std::int32_t cinematic = 0;
inline constexpr std::int32_t photo = 1;
} // namespace ProfileKind

namespace detail {

inline constexpr char BloomProfileName[] = "bloom";
inline constexpr char BloomProfileGroup[] = "film";
inline constexpr char GrainProfileName[] = "grain";
inline constexpr char GrainProfileGroup[] = "film";
inline constexpr char HalationProfileName[] = "halation";
inline constexpr char HalationProfileGroup[] = "film";
inline constexpr char FilmDamageProfileName[] = "damage";
inline constexpr char FilmDamageProfileGroup[] = "dirt";

// One named profile: caption, stable id and the whole section.
template <class T> struct ProfileItem {
    std::string name;
    std::string id;
    T profile;

    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

// The list of one index file, in display order. `id_index` maps the FNV-1a hash of an id to the
// position of the last item with that id; it is rebuilt after every complete read.
template <class Item, const char* Name, const char* Group> struct ProfileList {
    using item_type = Item;
    static constexpr const char* name_constant = Name;
    static constexpr const char* group_constant = Group;

    std::int32_t revision = 1;
    std::string name = Name;
    std::string group_name = Group;
    std::string default_id;
    std::vector<Item> profiles;
    std::map<std::uint64_t, std::uint64_t> id_index;

    // The item with this id; 602 with no message when there is none.
    std::expected<Item, Error> findById(const std::string& id) const;
    // The first item whose section equals `item.profile` by the section's tolerant equality (its
    // name and id take no part); 602 with no message when none does.
    std::expected<Item, Error> findEqual(const Item& item) const;
    void rebuildIndex();

    template <class Archive> void serialize(Archive& ar, std::uint32_t version);
};

using BloomProfileList = ProfileList<ProfileItem<Bloom>, BloomProfileName, BloomProfileGroup>;
using GrainProfileList = ProfileList<ProfileItem<Grain>, GrainProfileName, GrainProfileGroup>;
using HalationProfileList = ProfileList<ProfileItem<Halation>, HalationProfileName, HalationProfileGroup>;
using FilmDamageProfileList = ProfileList<ProfileItem<FilmDamage>, FilmDamageProfileName, FilmDamageProfileGroup>;

template <class T> struct profile_list_of;
template <> struct profile_list_of<Bloom> { using type = BloomProfileList; };
template <> struct profile_list_of<Grain> { using type = GrainProfileList; };
template <> struct profile_list_of<Halation> { using type = HalationProfileList; };
template <> struct profile_list_of<FilmDamage> { using type = FilmDamageProfileList; };

} // namespace detail

template <class T> using profile_list_t = typename detail::profile_list_of<T>::type;
template <class T> using profile_map_t = std::map<std::int32_t, profile_list_t<T>>;

// Fills a default list from an index file: code 0 on success, 400 with the failure's text
// otherwise (the fields read so far stay, the id index is not rebuilt).
template <class List> Error read_profile_list(List& list, std::istream& stream);

// "<bundleDir>/Contents/Resources/profiles/<Name>/index_[<kind word>_]<Group>.json".
template <class T> std::string profile_index_path(const std::string& bundleDir, std::int32_t kind);

// Reads the index files of effect T below `bundleDir`: a kind whose file is missing or does not
// read has no entry (a read failure is logged).
template <class T> profile_map_t<T> load_profile_repository(const std::string& bundleDir);
// The same below the application folder.
template <class T> profile_map_t<T> load_profile_repository();

template <class T> class profile_repository {
public:
    using list_type = profile_list_t<T>;

    // The effect's repository, loaded on first use (concurrent first callers wait for it).
    static const profile_repository& instance();

    explicit profile_repository(profile_map_t<T> lists) : lists_(std::move(lists)) {}

    // A copy of the kind's list, else of the kind-less list, else 602 "Lumivant error: Could not
    // find profile repository: <Group>".
    std::expected<list_type, Error> listFor(std::int32_t kind) const;
    const profile_map_t<T>& lists() const { return lists_; }

private:
    profile_map_t<T> lists_;
};

#define LUMIVANT_PROFILE_REPOSITORY_EXTERN(T)                                                                    \
    extern template struct detail::ProfileList<detail::ProfileItem<T>, detail::T##ProfileName,                 \
                                               detail::T##ProfileGroup>;                                       \
    extern template class profile_repository<T>;                                                               \
    extern template Error read_profile_list(profile_list_t<T>&, std::istream&);                                \
    extern template std::string profile_index_path<T>(const std::string&, std::int32_t);                       \
    extern template profile_map_t<T> load_profile_repository<T>(const std::string&);                          \
    extern template profile_map_t<T> load_profile_repository<T>()
LUMIVANT_PROFILE_REPOSITORY_EXTERN(Bloom);
LUMIVANT_PROFILE_REPOSITORY_EXTERN(Grain);
LUMIVANT_PROFILE_REPOSITORY_EXTERN(Halation);
LUMIVANT_PROFILE_REPOSITORY_EXTERN(FilmDamage);
#undef LUMIVANT_PROFILE_REPOSITORY_EXTERN

} // namespace lumivant::states
