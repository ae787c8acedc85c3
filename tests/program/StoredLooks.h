#pragma once
// Images that were edited in an earlier session: the look of a preset file stored in the user's
// catalog for an image, as closing the editor after applying the preset stores it.
#include "ProgramRun.h"

#include <filesystem>

namespace lumivant::program {

// False when the preset does not read or the catalog refuses the edit.
bool storeLook(const UserHome& home, const std::filesystem::path& image, const std::filesystem::path& presetFile);

} // namespace lumivant::program
