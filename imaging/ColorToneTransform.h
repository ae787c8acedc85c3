#pragma once
// The raw tone adjustment (exposure, contrast, shadows, highlights) of decoded camera-raw
// images, one lookup table applied to each of the three channels alike.
#include <opencv2/core/mat.hpp>

struct ToneSettings;

namespace lumivant::imaging {

// CV_8UC3 in, new CV_8UC3 out. Any other type fails with OpenCV's assertion error.
cv::Mat adjustToneBGR_LUT(const cv::Mat& srcBGR, const ToneSettings& tone);

// CV_16UC3 in, new CV_16UC3 out; the source need not be continuous.
cv::Mat adjustToneBGR16_LUT(const cv::Mat& srcBGR, const ToneSettings& tone);

// Whether the adjustment of an image of this OpenCV type (CV_8UC3 or CV_16UC3; false for any
// other) gives every level back as it was: its result would be a copy of its source.
bool toneLeavesUnchanged(const ToneSettings& tone, int type);

} // namespace lumivant::imaging
