#pragma once
// The built-in profile set on disk and its installation into a user data folder.
//   <set>/film/<id>.xmp, <set>/print/<id>.xmp  profile files
//   <set>/profiles.json                         {"film": [entry...], "print": [entry...]}
// An entry is a profile's store record with "expand_attributes": the texts of the expand
// attributes its file holds. Installing copies the files into <user>/LUTs/film and
// <user>/LUTs/print (each through a temporary name, side by side), records them in the film and
// print stores through the stores' writable mode (the two stores side by side), which fill in the
// expand data from the manifest's texts (a file the manifest says nothing of is parsed), and
// creates the camera store and every LUT cache folder.
#include "gpu/Error.h"

#include <filesystem>
#include <functional>
#include <string>

namespace lumivant::tools {

inline constexpr const char* kManifestName = "profiles.json";

using Progress = std::function<void(const std::string&)>;

// Writes the whole set into `folder` (created when missing). Throws on failure.
void generateProfileSet(const std::filesystem::path& folder, const Progress& progress = {});

// Installs the set found in `setFolder` into `userDataFolder`.
Error installProfileSet(const std::filesystem::path& setFolder, const std::string& userDataFolder,
                        const Progress& progress = {});

} // namespace lumivant::tools
