#pragma once
// Whole-image colour conversions between two registry profiles with Little CMS, perceptual
// intent. Supported images (same layout in and out): CV_8UC3 and CV_16UC3 in BGR order,
// CV_32FC4 in RGBA order (alpha is carried over). The source must be continuous; it is never
// modified. The destination is (re)allocated with the source's size and type.
//
//   iccTransformParallel(bgr, sourceProfile, working, IccManager::instance().defaultProfile());
//
// Failures are logged with "[ICC]" and give false; the destination then holds a copy of the
// source, unconverted (empty for an empty source), never pixels that nothing wrote.
#include "imaging/IccProfileHandle.h"

#include <opencv2/core/mat.hpp>

#include <array>
#include <cstdint>
#include <utility>

namespace lumivant {

// One band of rows of an image transform.
struct IccTransformBand {
    const cv::Mat* source = nullptr;
    cv::Mat* destination = nullptr;
    int firstRow = 0;
    int endRow = 0; // exclusive
    IccProfileHandle sourceProfile = nullptr;
    IccProfileHandle destinationProfile = nullptr;
    std::uint32_t format = 0; // Little CMS pixel format, the same for input and output
    int bytesPerPixel = 0;
};

inline constexpr int kIccTransformBands = 8;

// One transform over the whole image on the calling thread.
bool iccTransformLinear(const cv::Mat& source, IccProfileHandle sourceProfile, cv::Mat& destination,
                        IccProfileHandle destinationProfile);

// The image cut into eight bands of (rows + 7) / 8 rows (the last ones shorter or empty), each
// converted with its own transform, the bands as parts of one parallel loop. False when any band
// failed.
bool iccTransformParallel(const cv::Mat& source, IccProfileHandle sourceProfile, cv::Mat& destination,
                          IccProfileHandle destinationProfile);

// Grey samples (CV_8UC1 or CV_16UC1, the pixels of a grey file) through their grey profile into
// BGR of the same depth in an RGB profile. On failure (logged, false) the grey levels are
// copied into blue, green and red unconverted.
bool iccTransformGreyToBgr(const cv::Mat& grey, IccProfileHandle greyProfile, cv::Mat& bgr,
                           IccProfileHandle rgbProfile);

// The body of one band; false (and a log line) when its transform cannot be created.
bool iccTransformChunk(const IccTransformBand& band);

// The [first, end) rows of the eight bands of an image of `rows` rows.
std::array<std::pair<int, int>, kIccTransformBands> iccTransformBandRows(int rows);

} // namespace lumivant
