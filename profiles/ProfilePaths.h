#pragma once
// The relative profile paths that the stores keep ("/LUTs/film/<file>"), checked before any of
// them reaches the file system: backslashes (written by other platforms) read as "/", "." and
// ".." are resolved lexically, and the result must name a file inside the store's LUT folder.
#include "gpu/Error.h"

#include <expected>
#include <string>

namespace lumivant {

// `lutFolder` is relative too ("/LUTs/film"). 605 when the path is empty or leaves the folder.
std::expected<std::string, Error> normaliseLocalPath(const std::string& localPath, const std::string& lutFolder);

} // namespace lumivant
