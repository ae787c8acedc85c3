#pragma once
// JPEG files with libjpeg-turbo.
//
// Reading gives what OpenCV's reader gave for a file (so pixels stay as they were): one grey
// channel for a one-component file, else BGR straight from the library (its default slow
// integer DCT and fancy upsampling), turned by the Exif orientation of the file; a reduced read
// lets the library scale the DCT down. CMYK and YCCK files are converted to BGR in the working
// space through their embedded profile, else plainly (imaging/CmykPixels.h); a file with Adobe's
// marker stores its inks inverted. The declared size and the bytes held (a file of several scans
// keeps every coefficient) are reserved from the memory budget (imaging/DecodeBudget.h) before
// decoding.
//
// Writing takes an 8-bit BGR image: the file's bytes are those OpenCV's writer made with its
// default parameters: baseline, quality 95, the library's standard Huffman tables and 4:2:0
// chroma, a JFIF header and nothing else. The encoder reads the blue-green-red rows as they
// are: no converted copy is made.
#include "gpu/Error.h"
#include "imaging/DecodeNotes.h"

#include <expected>
#include <string>

#include <opencv2/core/mat.hpp>

namespace lumivant {

// The extensions written as JPEG (compared without case): ".jpg", ".jpeg", ".jpe".
bool isJpegExtension(const std::string& extension);

// `reduction` is 1, 2, 4 or 8 (the library's DCT scaling). A damaged stream gives what the
// library makes of it (grey where data is missing) and its first warning (a file cut short:
// "Premature end of JPEG file") in `notes`' damage.
// Errors: 602 when the file cannot be opened, 300 for one above the limits (naming its size),
// 400 with the library's reason when it fails.
std::expected<cv::Mat, Error> readJpegFile(const std::string& path, int reduction = 1, DecodeNotes* notes = nullptr);

// Writes a CV_8UC3 BGR image to `path` (created or truncated). False with the reason in `error`
// when the file cannot be opened or written or the encoder fails; the file may then hold a part.
bool writeJpegFile(const cv::Mat& bgr8, const std::string& path, std::string& error);

} // namespace lumivant
