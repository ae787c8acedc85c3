#pragma once
// Moving pixels between the host representations: the raw decoder's buffer, BGR source
// images (CV_8UC3, CV_16UC3), the film pipeline's working format (CV_32FC4 RGBA, 0..1,
// alpha 1) and widget images.
#include <cstdint>
#include <string>

#include <opencv2/core/mat.hpp>

class QImage;

namespace lumivant {

// An interleaved RGB(A) buffer of `height` packed rows into a new BGR matrix of 8 or 16
// bits per sample. The buffer is only read. Any other bit count logs and gives an empty
// matrix; a channel count other than 3 or 4 raises cv::Exception.
cv::Mat rawDataToMat(const std::uint8_t* data, int width, int height, int channels, int bitsPerSample);

// A widget image of the matrix (CV_8UC1, CV_8UC3, CV_16UC3, CV_8UC4, CV_32FC4); a null
// image for any other type. CV_8UC1 and CV_8UC4 share the matrix's pixels. With the main
// window's device pixel ratio (mainWindowDevicePixelRatio); any thread.
QImage matToQImage(const cv::Mat& mat);

// 8- or 16-bit BGR into CV_32FC4 RGBA with alpha 1, and back to 8-bit BGR.
cv::Mat toFloatRGBA(const cv::Mat& bgr);
cv::Mat toBGR8(const cv::Mat& rgba);

// A raster file as a continuous CV_8UC3 matrix (one eighth of the size in each direction
// when `reduced`); empty, without a log line, when the file cannot be read or is refused
// (readRasterImage, which also says why). Never throws.
cv::Mat loadImage8BGR(const std::string& path, bool reduced);

// Keeps 16-bit samples (float files become 16-bit too): continuous CV_16UC3 or CV_8UC3, or empty.
cv::Mat loadImage16(const std::string& path);

// loadImage8BGR as CV_32FC4 RGBA in 0..1.
cv::Mat loadImageRGBAFloat(const std::string& path, bool reduced);

} // namespace lumivant
