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
    const cv::Mat source = bgr.isContinuous() ? bgr : bgr.clone();
    cv::Mat converted;
    iccTransformParallel(source, working, converted, display);
    return matToQImage(converted);
}

} // namespace lumivant
