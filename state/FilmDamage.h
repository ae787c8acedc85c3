#pragma once
// The film-damage section: global damage settings and one PatchState per patch kind. The section
// owns a recursive lock that guards every member while it is copied, compared or changed, so a
// section may be shared between the GUI thread and renderer threads.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "state/PatchState.h"
#include "state/RangedValue.h"

namespace lumivant::states {

struct FilmDamage {
    bool include = true; // not saved
    bool enabled = false;
    std::int32_t period = 1;
    std::int32_t length = 120;
    bool period_jitter = true;
    bool amount_jitter = true;
    bool freeze = false;
    RangedValue opacity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};        // "Global Opacity"
    RangedValue chromaticity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};   // "Global Chromaticity"
    RangedValue total_amount{0.0f, -50.0f, 50.0f, 0.5f, 1.5f};    // "Total Amount"
    std::vector<PatchState> damage_types; // distinct ids; repository order by default
    mutable std::recursive_mutex lock;    // never copied

    // One entry per kind of the patch repository, in repository order.
    FilmDamage();
    // The source's entries, not the repository's.
    FilmDamage(const FilmDamage& other);
    // Holds both locks (without lock-order deadlock); assigning a section to itself keeps it.
    FilmDamage& operator=(const FilmDamage& other);
    void copyFrom(const FilmDamage& other) { *this = other; }

    std::size_t patchCount() const;
    // A copy of the entries, taken under the lock.
    std::vector<PatchState> patches() const;
    // Replaces the entry with the patch's id in place, or appends the patch.
    void setPatch(const PatchState& patch);

    template <class Archive> void save(Archive& ar, std::uint32_t version) const;
    // Resizes damage_types to the stored list: existing leading entries keep their unsaved kind
    // parameters. A missing "period_jitter" reads as false.
    template <class Archive> void load(Archive& ar, std::uint32_t version);

private:
    void copyMembers(const FilmDamage& other);
};

} // namespace lumivant::states
