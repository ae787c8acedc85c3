#pragma once
// Images that were edited in an earlier session: the look of a preset file stored in the user's
// catalog for an image, as closing the editor after applying the preset stores it, and ratings.
#include "ProgramRun.h"

#include <filesystem>

struct EditSettings;

namespace lumivant::program {

// The edit stored in the user's catalog for the image, as closing the editor stores it. False when
// the catalog refuses it.
bool storeEdit(const UserHome& home, const std::filesystem::path& image, const EditSettings& edit);

// False when the preset does not read or the catalog refuses the edit.
bool storeLook(const UserHome& home, const std::filesystem::path& image, const std::filesystem::path& presetFile);
// False when the catalog refuses the rating.
bool storeRating(const UserHome& home, const std::filesystem::path& image, int rating);

} // namespace lumivant::program
