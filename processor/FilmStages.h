#pragma once
// The tables of the film chains: one row per stage, in run order (see Stage.h). A stage joins its
// chain with one row here; a stage whose kernel is not written yet has no row.
#include "processor/Stage.h"

#include <vector>

namespace lumivant::processor {

const std::vector<Stage>& base_stages();
const std::vector<Stage>& post_stages();

} // namespace lumivant::processor
