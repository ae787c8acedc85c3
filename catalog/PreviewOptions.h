#pragma once
// How a stored preview is made: at most `maxSize` pixels on its longer side (area interpolation)
// and WebP of the given quality.
#include <opencv2/core/mat.hpp>

#include <string>

namespace lumivant {

class BlobStore;

struct PreviewOptions {
    int maxSize = 2048; // longest side in pixels
    int quality = 85;   // WebP quality, 1 to 100
};

// The image scaled so that its longer side is `maxSize` (each side rounded to the nearest pixel);
// the image itself (shared, not copied) when both sides already fit.
cv::Mat scaledForPreview(const cv::Mat& image, int maxSize);

// Scales and stores the 8-bit image in the preview store; its blob id, or "" for an empty image or
// when it cannot be encoded or written.
std::string storePreview(const BlobStore& previews, const cv::Mat& image, const PreviewOptions& options);

} // namespace lumivant
