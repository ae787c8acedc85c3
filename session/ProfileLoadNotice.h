#pragma once
// A film or print profile that a look names but that could not be loaded (a damaged LUT image, an
// unreadable file): its stage then only copies while the panel shows the film as chosen, so the
// user is told what failed (ProcessingStatus::reportProfileError) and the log says it too, once
// for each profile file and reason until that stage runs a profile again.
#include <string>

namespace lumivant {

namespace processor {
class Film;
}

void reportUnloadedProfiles(const processor::Film& film);

// "The film profile <id> could not be loaded: <why>. Pictures are shown without it."
std::string unloadedProfileNotice(const std::string& kind, const std::string& id, const std::string& why);

} // namespace lumivant
