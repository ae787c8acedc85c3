/*
 * Implements copying, patch access and JSON storage of the film-damage section, each under the
 * section's lock. A new section starts with the built-in patch list, which setPatch or a load then
 * changes, while readers on other threads get copies through patches. Both copy operations take
 * their locks first and then share copyMembers.
 */
#include "state/JsonInstantiation.h"
#include "state/AssetDefaults.h"
#include "state/FilmDamage.h"

#include <algorithm>

namespace lumivant::states {

using cereal::make_nvp;

FilmDamage::FilmDamage() : damage_types(builtinPatchDefaults()) {}

FilmDamage::FilmDamage(const FilmDamage& other) {
    // Only the source is locked, since no other thread can know the new object yet. The members
    // are assigned in the body because an initializer list would read the source before the lock
    // is held.
    std::scoped_lock guard(other.lock);
    copyMembers(other);
}

FilmDamage& FilmDamage::operator=(const FilmDamage& other) {
    if (this == &other) return *this;
    // scoped_lock orders the two locks itself: a = b and b = a on two threads cannot deadlock.
    std::scoped_lock guard(lock, other.lock);
    copyMembers(other);
    return *this;
}

// Callers must already hold the locks needed. The mutex rules out a defaulted copy, so a member
// added to the struct is lost on copying unless it is added here too.
void FilmDamage::copyMembers(const FilmDamage& other) {
    include = other.include;
    enabled = other.enabled;
    period = other.period;
    length = other.length;
    period_jitter = other.period_jitter;
    amount_jitter = other.amount_jitter;
    freeze = other.freeze;
    opacity = other.opacity;
    chromaticity = other.chromaticity;
    total_amount = other.total_amount;
    damage_types = other.damage_types;
}

std::size_t FilmDamage::patchCount() const {
    std::scoped_lock guard(lock);
    return damage_types.size();
}

std::vector<PatchState> FilmDamage::patches() const {
    std::scoped_lock guard(lock);
    // The returned copy is built before the guard is released, so the caller never shares the live
    // vector.
    return damage_types;
}

void FilmDamage::setPatch(const PatchState& patch) {
    // Search and append happen under one lock; otherwise two threads could both miss the same id
    // and append it twice, breaking the rule of distinct ids.
    std::scoped_lock guard(lock);
    const auto found = std::find_if(damage_types.begin(), damage_types.end(),
                                    [&](const PatchState& entry) { return entry.id == patch.id; });
    if (found != damage_types.end()) {
        found->assign(patch);
    } else {
        damage_types.push_back(patch);
    }
}

template <class Archive> void FilmDamage::save(Archive& ar, std::uint32_t version) const {
    std::scoped_lock guard(lock);
    ar(make_nvp("enabled", enabled), make_nvp("opacity", opacity),
       make_nvp("chromaticity", chromaticity), make_nvp("total_amount", total_amount),
       make_nvp("period", period), make_nvp("length", length),
       make_nvp("period_jitter", period_jitter), make_nvp("damage_types", damage_types));
    if (version >= 2) ar(make_nvp("amount_jitter", amount_jitter));
    if (version >= 3) ar(make_nvp("freeze", freeze));
}

template <class Archive> void FilmDamage::load(Archive& ar, std::uint32_t version) {
    std::scoped_lock guard(lock);
    // The vector is resized to the stored length before its entries load, so leading entries
    // keep their unsaved kind parameters.
    ar(make_nvp("enabled", enabled), make_nvp("opacity", opacity),
       make_nvp("chromaticity", chromaticity), make_nvp("total_amount", total_amount),
       make_nvp("period", period), make_nvp("length", length),
       make_nvp("damage_types", damage_types));
    // A member newer than the document keeps the value it had: loading version 1 into a fresh
    // section leaves amount_jitter true and freeze false.
    if (version >= 2) ar(make_nvp("amount_jitter", amount_jitter));
    if (version >= 3) ar(make_nvp("freeze", freeze));
    // Older documents may lack the key: that means no jitter. A wrong-typed value still fails.
    try {
        // Reading this key last is fine although it is saved earlier, because the JSON archive
        // looks members up by name.
        ar(make_nvp("period_jitter", period_jitter));
    } catch (const cereal::RapidJSONException&) {
        // RapidJSONException derives from cereal::Exception, so this handler must come first or a
        // wrong type would also be taken for a missing key.
        throw;
    } catch (const cereal::Exception&) {
        period_jitter = false;
    }
}

LUMIVANT_STATE_JSON_SAVE_LOAD_VERSIONED(FilmDamage);

} // namespace lumivant::states
