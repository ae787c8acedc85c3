#pragma once
#include <string>

namespace lumivant {

// The name of the colour profile a raster file's pixels are in: the description of its
// embedded ICC profile (registered with the ICC registry when new), or the registry's
// default profile, "sRGB IEC61966-2.1", when it carries none or cannot be read.
std::string sourceProfileName(const std::string& path);

} // namespace lumivant
