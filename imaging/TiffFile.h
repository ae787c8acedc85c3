#pragma once
// TIFF files with libtiff: the reader for every layout the multi-threaded strip decoder
// (imaging/TiffStrips.h) does not take, and the writer of exported TIFFs.
//
// Reading gives one grey channel or BGR (a fourth sample dropped), upright by the file's
// orientation (imaging/ExifOrientation.h); 8-bit files — and palette, YCbCr, JPEG-compressed, 1
// to 4 bits, white-is-zero, unassociated alpha — through libtiff's RGBA image strip by strip or
// tile by tile; 16-bit and 32-bit float samples as stored (strips or tiles,
// interleaved or planar). The declared size is checked against the pixel limit and the memory
// budget first; plain strips are read row by row, so a reduced read (one block-averaged pixel per
// `reduction` × `reduction`) holds little more than its result. CMYK files (8 or 16 bits) are
// read as stored and converted to BGR in the working space through their embedded profile, else
// plainly (imaging/CmykPixels.h).
//
// Writing makes LZW strips with horizontal differencing, of about 8 KB (at least one row), of
// interleaved 8-bit RGB (or grey) samples, with the tags a reader needs and nothing else (no
// orientation: the pixels are written upright).
#include "gpu/Error.h"
#include "imaging/DecodeBudget.h"
#include "imaging/DecodeNotes.h"

#include <expected>
#include <string>

#include <opencv2/core/mat.hpp>

namespace lumivant {

struct TiffRead {
    int reduction = 1;
    bool eightBit = false; // 16-bit samples to 8 bits (divided by 257) as they are read
};

// A strip of which rows do not decode shows them black (and those after them in the strip); a tile
// (or a planar strip) that does not decode is shown blank; the log and `notes`' damage name it.
// Errors: 602 when the file cannot be opened, 300 for inks other than CMYK or an unsupported
// sample layout or an image above the limits (the message names its size), 400 naming the file,
// the strip or tile and libtiff's reason when none can be read or one reaches past the end of the
// file, or when the strip table has the wrong length.
std::expected<cv::Mat, Error> readTiffFile(const std::string& path, const TiffRead& read = {},
                                           DecodeNotes* notes = nullptr);

// The size the first image directory declares, read by libtiff (classic and BigTIFF, either byte
// order). Errors: 602 when the file cannot be opened, 604 with libtiff's reason when it takes the
// file for no TIFF or finds no size.
std::expected<DeclaredSize, Error> readTiffSize(const std::string& path);

// Writes a CV_8UC3 BGR or CV_8UC1 image into the open, empty file `fd` (the whole-file writer's
// temporary, app/WholeFileWrite.h); `fd` stays open. False with the reason in `error` when the
// file cannot be written; the file may then hold a part.
bool writeTiffFile(const cv::Mat& image, int fd, std::string& error);

} // namespace lumivant
