#pragma once
// The colour profile a decoded raster file's pixels are in, named for its edit.
#include <string>

#include <opencv2/core/mat.hpp>

namespace lumivant {

// The name of the colour profile a raster file's pixels are in, for its edit, taken from the
// ICC profile embedded in the file; `bgr` holds the decoded pixels and `grey` says the file
// has one grey channel:
//  - an RGB profile: its description (registered with the ICC registry when new);
//  - a grey profile on a grey file: the pixels are converted from it into the working space,
//    which is then named;
//  - no profile, or one Little CMS cannot read: the registry's default, "sRGB IEC61966-2.1";
//  - any other kind (CMYK, Lab, a grey profile on a colour file): the default too, with one
//    warning naming the file and the profile's colour space; the pixels stay as they are.
std::string takeSourceProfile(const std::string& path, cv::Mat& bgr, bool grey);

} // namespace lumivant
