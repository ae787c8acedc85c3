#include "catalog/PreviewOptions.h"

#include "catalog/BlobStore.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace lumivant {

cv::Mat scaledForPreview(const cv::Mat& image, int maxSize) {
    if (image.empty() || (maxSize >= image.cols && maxSize >= image.rows)) {
        return image;
    }
    const double factor = static_cast<double>(maxSize) / std::max(image.cols, image.rows);
    cv::Mat scaled;
    // With no output size given OpenCV rounds each scaled side to the nearest integer.
    cv::resize(image, scaled, cv::Size(), factor, factor, cv::INTER_AREA);
    return scaled;
}

std::string storePreview(const BlobStore& previews, const cv::Mat& image, const PreviewOptions& options) {
    cv::Mat scaled;
    try {
        scaled = scaledForPreview(image, options.maxSize);
    } catch (const cv::Exception&) { // a size of no pixels
        return {};
    }
    return previews.writePreview(scaled, options.quality);
}

} // namespace lumivant
