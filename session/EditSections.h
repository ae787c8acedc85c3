#pragma once
// Which renderer inputs two edit states call for: each section of an edit feeds one input of the
// document renderer (raw settings, crop, raw tone, source, film state; see change_kind).
#include "state/EditSettings.h"

#include <cstdint>

namespace lumivant::edit_sections {

// Bit (1 << kind) for every change kind whose section differs between the two edits. Request
// flags are not compared; the film states are compared as the catalog writes them.
std::uint32_t differingInputs(const EditSettings& a, const EditSettings& b);

} // namespace lumivant::edit_sections
