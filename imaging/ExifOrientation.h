#pragma once
// The turn an Exif (or TIFF) orientation value asks of a picture stored in a file's row order, done
// once for every reader that honours the tag: 1 (or any value outside 2..8) leaves the picture as
// it is; 2 to 4 mirror it, 5 to 8 bring its columns upright (their width and height swap).
#include <opencv2/core/mat.hpp>

namespace lumivant {

void turnByExifOrientation(cv::Mat& image, int orientation);

} // namespace lumivant
