#pragma once
// The built-in film-damage kinds and the default gate, as the edit state's sections take them when
// they are default-constructed. The patch and gate repositories (overscan/) are built from these
// same records, so the sections and the repositories agree without the edit state reaching up to
// the repositories.
#include <vector>

#include "state/PatchState.h"

namespace lumivant::states {

// The default settings of each built-in kind.
const PatchState& dustPatchDefaults();
const PatchState& hairsPatchDefaults();
const PatchState& scratchesPatchDefaults();

// Every built-in kind in repository order: dust, hairs, scratches.
std::vector<PatchState> builtinPatchDefaults();

} // namespace lumivant::states
