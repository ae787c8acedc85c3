#pragma once
// An image of the working colour space as the screen shows it: converted into the display's
// profile (IccManager::displayProfile) and made a widget image. Any thread.
#include "imaging/IccProfileHandle.h"

#include <opencv2/core/mat.hpp>

class QImage;

namespace lumivant {

// `bgr` is CV_8UC3 or CV_16UC3 in the working space (IccManager::defaultProfile); the picture owns
// its pixels. A null picture for an empty image.
QImage displayPicture(const cv::Mat& bgr);

// `image` (CV_8UC3, CV_16UC3 or CV_32FC4 RGBA) of the working space converted into `display`,
// looked up by the caller (the main window's profile is read on the GUI thread). A null picture
// for an empty image or when the transform fails.
QImage displayPictureIn(const cv::Mat& image, IccProfileHandle display);

} // namespace lumivant
