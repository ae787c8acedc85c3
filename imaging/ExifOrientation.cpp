/*
 * Turns the picture in place by flips and transposes, where a transpose swaps rows with columns.
 */
#include "imaging/ExifOrientation.h"

#include <opencv2/core.hpp>

namespace lumivant {

void turnByExifOrientation(cv::Mat& image, int orientation) {
    switch (orientation) {
    case 2: cv::flip(image, image, 1); break;
    case 3: cv::flip(image, image, -1); break;
    case 4: cv::flip(image, image, 0); break;
    case 5: cv::transpose(image, image); break;
    // The order matters: transpose then flip turns clockwise, while the reverse order would turn
    // counter-clockwise as 8 does.
    case 6: cv::transpose(image, image); cv::flip(image, image, 1); break;
    case 7: cv::transpose(image, image); cv::flip(image, image, -1); break;
    case 8: cv::transpose(image, image); cv::flip(image, image, 0); break;
    default: break;
    }
}

} // namespace lumivant
