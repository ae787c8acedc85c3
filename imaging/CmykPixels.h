#pragma once
// CMYK samples (ink amounts: 0 none, the largest value full ink) to BGR in the working space
// ("sRGB IEC61966-2.1"): through the file's CMYK ICC profile with Little CMS where it has one
// that Little CMS can use, else plainly, as libtiff converts CMYK (each colour's light times
// what the black ink leaves: red = (1 − cyan) × (1 − black)). A profile that cannot be used is
// logged with the path.
//
//   cv::Mat bgr = cmykToBgr(cmyk, embeddedProfileBytes, path);
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace lumivant {

// `cmyk` is CV_8UC4 or CV_16UC4 and continuous; the result CV_8UC3 or CV_16UC3 of its size.
// `profile` holds the embedded ICC profile's bytes, empty when the file has none.
cv::Mat cmykToBgr(const cv::Mat& cmyk, const std::vector<std::uint8_t>& profile, const std::string& path);

} // namespace lumivant
