#pragma once
// The JSON form of the effect profile lists (cereal): the list object under the group name at the
// root, its items with their whole sections. Heavy (cereal): include it only where index files
// are read or written.
#include "profiles/ProfileRepository.h"
#include "state/Json.h"

namespace lumivant::states::detail {

template <class T>
template <class Archive>
void ProfileItem<T>::serialize(Archive& ar, std::uint32_t) {
    ar(cereal::make_nvp("name", name), cereal::make_nvp("id", id), cereal::make_nvp("profile", profile));
}

template <class Item, const char* Name, const char* Group>
template <class Archive>
void ProfileList<Item, Name, Group>::serialize(Archive& ar, std::uint32_t) {
    ar(cereal::make_nvp("name", name), cereal::make_nvp("group_name", group_name),
       cereal::make_nvp("revision", revision), cereal::make_nvp("default_id", default_id),
       cereal::make_nvp("profiles", profiles));
}

} // namespace lumivant::states::detail

CEREAL_CLASS_VERSION(lumivant::states::detail::ProfileItem<lumivant::states::Bloom>, 1)
CEREAL_CLASS_VERSION(lumivant::states::detail::ProfileItem<lumivant::states::Grain>, 1)
CEREAL_CLASS_VERSION(lumivant::states::detail::ProfileItem<lumivant::states::Halation>, 1)
CEREAL_CLASS_VERSION(lumivant::states::detail::ProfileItem<lumivant::states::FilmDamage>, 3)
// No repository lists these two yet; registered so that their items are versioned when one does.
CEREAL_CLASS_VERSION(lumivant::states::detail::ProfileItem<lumivant::states::FilmBreath>, 1)
CEREAL_CLASS_VERSION(lumivant::states::detail::ProfileItem<lumivant::states::GateWeave>, 1)
CEREAL_CLASS_VERSION(lumivant::states::detail::BloomProfileList, 1)
CEREAL_CLASS_VERSION(lumivant::states::detail::GrainProfileList, 1)
CEREAL_CLASS_VERSION(lumivant::states::detail::HalationProfileList, 1)
CEREAL_CLASS_VERSION(lumivant::states::detail::FilmDamageProfileList, 3)

namespace lumivant::states {

// Writes a list as an index file: the list object under its group constant at the root.
template <class List> void write_profile_list(const List& list, std::ostream& stream) {
    cereal::JSONOutputArchive archive(stream);
    archive(cereal::make_nvp(List::group_constant, list));
}

} // namespace lumivant::states
