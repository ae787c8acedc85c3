#pragma once
// The parts of a look that take memory on an image's road (imaging/ImageRoadMemory.h), as the
// chain's rules run them.
#include "imaging/ImageRoadMemory.h"
#include "processor/ChainRules.h"
#include "state/State.h"

namespace lumivant::processor {

inline RoadLook road_look(const State& s) {
    return {.keepsUnprocessed = rules::reads_unprocessed_image(s),
            .grain = s.grain_options.enabled,
            .bloom = rules::bloom(s),
            .halation = rules::halation(s)};
}

} // namespace lumivant::processor
