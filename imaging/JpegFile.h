#pragma once
// JPEG files with libjpeg-turbo.
//
// Reading gives one grey channel for a one-component file, else BGR straight from the library
// with its slow integer DCT and smooth (fancy) chroma upsampling, turned upright by the file's Exif
// orientation (imaging/ExifOrientation.h); a reduced read lets the library scale the DCT down
// (the size rounded up). CMYK and YCCK files are converted to BGR in the working space through
// their embedded profile, else plainly (imaging/CmykPixels.h); a file with Adobe's marker stores
// its inks inverted. The declared size and the bytes held (a file of several scans keeps every
// coefficient) are reserved from the memory budget (imaging/DecodeBudget.h) before decoding.
//
// Writing takes an 8-bit BGR image and makes a baseline file of quality 95 with the library's
// standard quantisation and Huffman tables, 4:2:0 chroma and a JFIF header, nothing else (no
// Exif, so no orientation: the pixels are written upright). The encoder reads the blue-green-red
// rows as they are: no converted copy is made. A large image is encoded in bands on several threads
// and written as one file with restart markers between them (imaging/JpegBands.h); a small one is
// one band, with none.
#include "gpu/Error.h"
#include "imaging/DecodeBudget.h"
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

// The size the file's frame header declares, read by the library's header parse (the segments
// before the frame header too). Errors: 602 when the file cannot be opened, 604 with the
// library's reason when its header cannot be read.
std::expected<DeclaredSize, Error> readJpegSize(const std::string& path);

// Writes a CV_8UC3 BGR image into the open file `fd` (the whole-file writer's temporary,
// app/WholeFileWrite.h), from where it stands; `fd` stays open. False with the reason in `error`
// when the file cannot be written or the encoder fails; the file may then hold a part.
bool writeJpegFile(const cv::Mat& bgr8, int fd, std::string& error);

} // namespace lumivant
