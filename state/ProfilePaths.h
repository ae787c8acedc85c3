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

// normaliseLocalPath, then the same containment as the file system sees it below `storageFolder`:
// symbolic links (of the file or of any folder on the way) are followed, and a path that leads
// out of the LUT folder, or ends in a link whose target is missing, is refused with 605. The
// LUT folder itself may be a link (moved to another disk). A file that does not exist yet, and
// is no link, passes: it is reported missing where it is opened.
std::expected<std::string, Error> resolveLocalPath(const std::string& storageFolder, const std::string& localPath,
                                                   const std::string& lutFolder);

} // namespace lumivant
