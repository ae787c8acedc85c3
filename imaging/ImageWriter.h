#pragma once
// Writing finished images to JPEG or TIFF files.
#include <string>

#include <opencv2/core/mat.hpp>

namespace lumivant {

// Writes a CV_32FC4 RGBA image as 8-bit BGR (a CV_8UC3 BGR image as it is); the encoder follows the extension (".jpg",
// ".tiff"). A target with a camera-raw extension is written beside it as "<stem>.jpg" and
// the raw file is never touched. The file is written by the whole-file writer
// (app/WholeFileWrite.h): encoded into a temporary beside the target that replaces it once it is
// on the disk, so a failed or killed write leaves an existing file intact.
// Missing folders are created. False, with a log line, on any failure; never throws.
bool save_image(const cv::Mat& image, const std::string& path);

} // namespace lumivant
