/*
 * Compares the film and print stages of a look with what they hold, and reports a chosen profile
 * that is absent. reportUnloadedProfiles takes the slots and both stages from the film's base and
 * runs check on each. check works out a reason, compares it with the last one of that stage, and
 * logs and reports only a new failure. The remembered strings are shared by the whole process,
 * under one lock.
 */
#include "session/ProfileLoadNotice.h"

#include "app/Log.h"
#include "processor/Base.h"
#include "processor/Film.h"
#include "processor/FilmProfileKernel.h"
#include "profiles/FilmProfileCache.h"
#include "session/ProcessingStatus.h"

#include <algorithm>
#include <mutex>

namespace lumivant {

namespace {

struct LastReported {
    std::mutex lock;
    std::string film;
    std::string print;
};

LastReported& lastReported() {
    static LastReported last;
    return last;
}

void check(const char* kind, const char* slotName, const FilmBaseProfileKernel* stage,
           const std::vector<processor::Chain::Slot>& slots, std::string& last) {
    const auto slot = std::find_if(slots.begin(), slots.end(),
                                   [&](const processor::Chain::Slot& s) { return s.name == slotName; });
    // A stage that is missing or disabled returns before the remembered key is touched, so
    // switching it off and on brings no second notice.
    if (stage == nullptr || slot == slots.end() || !slot->enabled)
        return;
    const states::CLutFile& profile = stage->get_record().profile;
    if (profile.local_path.empty())
        return; // no profile chosen
    const std::string path = profile.full_path();
    std::string why;
    if (!stage->has_profile()) {
        why = FilmProfileCache::instance().failure(path);
        if (why.empty())
            why = "it holds fewer than three LUTs";
    }
    // A stage that has its profile gives an empty key, which overwrites the remembered failure.
    const std::string key = why.empty() ? std::string() : path + '\n' + why;
    {
        // Held only for the comparison, so the log and the report hook run without it.
        const std::lock_guard guard(lastReported().lock);
        if (key == last)
            return;
        last = key;
    }
    if (why.empty())
        return;
    const std::string text = unloadedProfileNotice(kind, profile.id.empty() ? path : profile.id, why);
    log(levels::error, "[Profiles]", text, path);
    ProcessingStatus::reportProfileError(text);
}

} // namespace

std::string unloadedProfileNotice(const std::string& kind, const std::string& id, const std::string& why) {
    return "The " + kind + " profile " + id + " could not be loaded: " + why + ". Pictures are shown without it.";
}

void reportUnloadedProfiles(const processor::Film& film) {
    const auto base = film.base();
    if (!base)
        return;
    const auto slots = base->slots();
    check("film", "film profile", base->film_profile().get(), slots, lastReported().film);
    check("print", "print profile", base->print_profile().get(), slots, lastReported().print);
}

} // namespace lumivant
