#pragma once
// Decoding a strip-organised TIFF on several threads. A large TIFF is most of a raster load's time
// on one core while the rest of an export runs on all of them: here each thread opens its own
// handle on the file and decodes a run of whole strips straight into its rows of the image.
//
// Only layouts whose pixels are known to come out exactly as the general decoder's
// (imaging/TiffFile.h) are taken: strips (not tiles), interleaved
// samples, 8 or 16 unsigned bits, RGB with three samples or with a fourth that is not
// unassociated alpha (16 bits: any fourth sample), or one grey sample (black is zero), top-left
// orientation, any compression libtiff decodes except JPEG. Anything else is left to that decoder.
//
//   auto strips = readTiffStrips(path);
//   if (!strips) return error;                 // a strip that cannot be read
//   if (strips->empty()) { /* not a layout taken here: decode it the general way */ }
#include "gpu/Error.h"
#include "imaging/DecodeNotes.h"

#include <expected>
#include <string>

#include <opencv2/core/mat.hpp>

namespace lumivant {

// The first image of the file as BGR (CV_8UC3 or CV_16UC3; a fourth sample is dropped) or as
// one grey channel (CV_8UC1 or CV_16UC1), continuous; an empty matrix when the file is no TIFF
// or its layout is not one taken here, or it is too large to hold here with an 8-bit copy
// (the general decoder converts it row by row). `parts` is how many runs of strips are decoded
// at once: 0 lets the decoder choose by the threads the parallel loop may use and the image's size.
//
// A strip that lies in the file but does not decode (damaged data) shows its rows up to the first
// that does not decode, that row and the rest of the strip black, as the general decoder shows
// them; the image is returned, a warning names the file and the strip, and `notes`' damage says
// so for the loader.
// Errors: 400 naming the file, the strip and the reason when a strip reaches past the end of the
// file (a cut-off file) or cannot be read at all; 400 naming the file when its strip table has
// the wrong number of entries. No partial image is returned.
std::expected<cv::Mat, Error> readTiffStrips(const std::string& path, int parts = 0, DecodeNotes* notes = nullptr);

} // namespace lumivant
