#pragma once
// The geometric part of an edit on host images: straighten rotation, perspective
// correction and crop (in that order), and the fixed-size cover crop. Steps with nothing
// to do return the source itself (shared pixels); failures are exceptions.
#include <string>

#include <opencv2/core/mat.hpp>

struct CropSettings;
struct CropParams;
struct PerspectiveParams;

namespace lumivant {

// Throws std::invalid_argument "Image is empty in <operation>" or
// "Image has invalid dimensions in <operation>".
void validateImage(const cv::Mat& image, const std::string& operation);

// 0 nearest, 1 bilinear, 2 bicubic, 3 Lanczos 8×8; any other code bilinear.
int interpolationFlag(int code);

// The normalised crop in pixels, always inside the image and at least 1×1.
// Throws std::invalid_argument "Invalid crop parameters".
cv::Rect computeCropRect(const CropParams& crop, const cv::Size& imageSize);

// Degrees, counter-clockwise; with `expand` the canvas holds the whole rotated image.
cv::Mat rotateImage(const cv::Mat& src, double angle, bool expand, int interpolation);

// Stretches the quadrilateral of the four points (top-left, top-right, bottom-right,
// bottom-left, normalised) over the whole frame.
cv::Mat applyPerspective(const cv::Mat& src, const PerspectiveParams& perspective, int interpolation);

// Rotation → perspective → crop (the crop only when `crop` is set). Throws
// std::invalid_argument "Invalid crop settings" for an invalid perspective or crop.
cv::Mat applyAllTransforms(const cv::Mat& src, const CropSettings& settings, bool crop);

// Scales to cover tw × th and cuts the centre: exactly tw × th pixels. Only the source pixels
// under the cut are scaled, so an image of any shape costs about the result's size.
cv::Mat cropResizeCoverCrop(const cv::Mat& src, int tw, int th);

// `size` times `scale`, rounded, at least one pixel each way (a 10000 × 1 image fitted into 200 ×
// 200 is 200 × 1, not 200 × 0).
cv::Size scaledSize(cv::Size size, double scale);

// The image scaled down (area interpolation) to lie within `limit`, keeping its proportions; the
// image itself when it fits already.
cv::Mat fitWithin(const cv::Mat& image, cv::Size limit);

} // namespace lumivant
