/*
 * Turns an image of the working space into a widget image, through an ICC transform unless the
 * display's handle equals the working one. The two functions differ in where the display profile
 * comes from: looked up here, or given by the caller.
 */
#include "imaging/DisplayPicture.h"

#include "imaging/IccManager.h"
#include "imaging/IccTransform.h"
#include "imaging/ImageConversions.h"

#include <QImage>

namespace lumivant {

QImage displayPicture(const cv::Mat& bgr) {
    if (bgr.empty()) {
        return {};
    }
    const IccManager& icc = IccManager::instance();
    const IccProfileHandle working = icc.defaultProfile();
    const IccProfileHandle display = icc.displayProfile();
    // A display in the working space (no display profile at all, too) needs no transform.
    if (display == working) {
        return matToQImage(bgr);
    }
    // A region with gaps between its rows is copied so that the transform gets continuous pixels;
    // otherwise this shares them.
    const cv::Mat source = bgr.isContinuous() ? bgr : bgr.clone();
    cv::Mat converted;
    iccTransformParallel(source, working, converted, display);
    return matToQImage(converted);
}

QImage displayPictureIn(const cv::Mat& image, IccProfileHandle display) {
    if (image.empty()) {
        return {};
    }
    const IccProfileHandle working = IccManager::instance().defaultProfile();
    if (display == nullptr || display == working) {
        return matToQImage(image);
    }
    const cv::Mat source = image.isContinuous() ? image : image.clone();
    cv::Mat converted;
    if (!iccTransformParallel(source, working, converted, display)) {
        return {};
    }
    return matToQImage(converted);
}

} // namespace lumivant
