#pragma once
// Writing an 8-bit BGR image as a JPEG file with libjpeg-turbo itself, without loading OpenCV's
// codec library (about 130 shared libraries, a few hundred milliseconds the first time). The file's
// bytes are those OpenCV's writer makes with its default parameters: baseline, quality 95, the
// library's standard Huffman tables and 4:2:0 chroma, a JFIF header and nothing else. The
// encoder reads the blue-green-red rows as they are: no converted copy is made.
#include <string>

#include <opencv2/core/mat.hpp>

namespace lumivant {

// The extensions written as JPEG (compared without case): ".jpg", ".jpeg", ".jpe".
bool isJpegExtension(const std::string& extension);

// Writes a CV_8UC3 BGR image to `path` (created or truncated). False with the reason in `error`
// when the file cannot be opened or written or the encoder fails; the file may then hold a part.
bool writeJpegFile(const cv::Mat& bgr8, const std::string& path, std::string& error);

} // namespace lumivant
