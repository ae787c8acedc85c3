/*
 * Reads the slots of a film's base and post chains to name the enabled ones and to tell whether
 * the profile stage has a profile to work with.
 */
#include "FilmChainLine.h"

#include "processor/Base.h"
#include "processor/Film.h"
#include "processor/FilmProfileKernel.h"
#include "processor/Post.h"

#include <algorithm>
#include <vector>

namespace lumivant::export_timing {

namespace {

std::string enabledSlots(const std::vector<processor::Chain::Slot>& chain) {
    std::string names;
    for (const processor::Chain::Slot& slot : chain) {
        if (slot.enabled) {
            names += (names.empty() ? "" : ", ") + slot.name;
        }
    }
    return names.empty() ? "none" : names;
}

} // namespace

std::string filmChainLine(const processor::Film& film) {
    return "base: " + enabledSlots(film.base()->slots()) + "; post: " + enabledSlots(film.post()->slots());
}

bool filmProfileRuns(const processor::Film& film) {
    const auto stage = film.base()->film_profile();
    const auto base = film.base()->slots();
    // Matched by the slot's exact name, so renaming that slot makes this return false. The end
    // check must come before slot->enabled, since a chain without the slot yields end().
    const auto slot = std::find_if(base.begin(), base.end(),
                                   [](const processor::Chain::Slot& s) { return s.name == "film profile"; });
    return stage && slot != base.end() && slot->enabled && stage->has_profile();
}

} // namespace lumivant::export_timing
