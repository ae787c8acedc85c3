#include "imaging/ImageGeometry.h"

#include "state/CropSettings.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace lumivant {

namespace {
constexpr double kAngleEpsilon = 1e-6;
constexpr double kCropSlack = 1.000001;

// Every comparison is false for NaN, so NaN fields make the crop invalid.
bool isValidCrop(const CropParams& c) {
    return c.x >= 0.0 && c.x <= 1.0 && c.y >= 0.0 && c.y <= 1.0 && c.w > 0.0 && c.w <= 1.0 &&
           c.x + c.w <= kCropSlack && c.h > 0.0 && c.h <= 1.0 && c.y + c.h <= kCropSlack;
}

bool pointsInsideUnitSquare(const PerspectiveParams& p) {
    for (const auto& point : p.points) {
        if (!(point.x >= 0.0 && point.x <= 1.0 && point.y >= 0.0 && point.y <= 1.0)) {
            return false;
        }
    }
    return true;
}

bool isValidPerspective(const PerspectiveParams& p) {
    return !p.enabled || (p.points.size() == 4 && pointsInsideUnitSquare(p));
}

bool isIdentityCrop(const CropParams& c) {
    return std::abs(c.x) < 1e-6 && std::abs(c.y) < 1e-6 && std::abs(c.w - 1.0) < 1e-6 && std::abs(c.h - 1.0) < 1e-6;
}
} // namespace

void validateImage(const cv::Mat& image, const std::string& operation) {
    if (image.empty()) {
        throw std::invalid_argument("Image is empty in " + operation);
    }
    if (image.cols <= 0 || image.rows <= 0) {
        throw std::invalid_argument("Image has invalid dimensions in " + operation);
    }
}

int interpolationFlag(int code) {
    switch (code) {
    case 0: return cv::INTER_NEAREST;
    case 1: return cv::INTER_LINEAR;
    case 2: return cv::INTER_CUBIC;
    case 3: return cv::INTER_LANCZOS4;
    default: return cv::INTER_LINEAR;
    }
}

cv::Rect computeCropRect(const CropParams& crop, const cv::Size& imageSize) {
    if (!isValidCrop(crop)) {
        throw std::invalid_argument("Invalid crop parameters");
    }
    const int W = imageSize.width;
    const int H = imageSize.height;
    const int px = static_cast<int>(std::round(crop.x * W));
    const int py = static_cast<int>(std::round(crop.y * H));
    const int pw = static_cast<int>(std::round(W * crop.w));
    const int ph = static_cast<int>(std::round(H * crop.h));
    const int left = std::max(std::min(px, W - 1), 0);
    const int top = std::max(std::min(py, H - 1), 0);
    const int width = std::max(std::min(pw, W - left), 1);
    const int height = std::max(std::min(ph, H - top), 1);
    return {left, top, width, height};
}

cv::Mat rotateImage(const cv::Mat& src, double angle, bool expand, int interpolation) {
    validateImage(src, "rotateImage");
    if (std::abs(angle) < kAngleEpsilon) {
        return src;
    }
    while (angle > 180.0) {
        angle -= 360.0;
    }
    while (angle < -180.0) {
        angle += 360.0;
    }
    const cv::Point2f centre(static_cast<float>(src.cols) * 0.5f, static_cast<float>(src.rows) * 0.5f);
    cv::Mat M = cv::getRotationMatrix2D(centre, angle, 1.0);
    cv::Size outputSize = src.size();
    if (expand) {
        const cv::Rect2f bounds =
            cv::RotatedRect(cv::Point2f(0.0f, 0.0f), cv::Size2f(static_cast<float>(src.cols), static_cast<float>(src.rows)),
                            static_cast<float>(angle))
                .boundingRect2f();
        M.at<double>(0, 2) += bounds.width * 0.5 - centre.x;
        M.at<double>(1, 2) += bounds.height * 0.5 - centre.y;
        outputSize = cv::Size(static_cast<int>(std::nearbyint(bounds.width)),
                              static_cast<int>(std::nearbyint(bounds.height)));
    }
    cv::Mat rotated;
    cv::warpAffine(src, rotated, M, outputSize, interpolationFlag(interpolation), cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));
    return rotated;
}

cv::Mat applyPerspective(const cv::Mat& src, const PerspectiveParams& perspective, int interpolation) {
    validateImage(src, "applyPerspective");
    if (!perspective.enabled || perspective.points.size() != 4) {
        return src;
    }
    if (!pointsInsideUnitSquare(perspective)) {
        throw std::invalid_argument("Invalid perspective parameters");
    }
    if (src.cols < 2 || src.rows < 2) {
        return src; // a single row or column has no quadrilateral to straighten
    }
    const float right = static_cast<float>(src.cols - 1);
    const float bottom = static_cast<float>(src.rows - 1);
    std::vector<cv::Point2f> from;
    for (const auto& point : perspective.points) {
        from.emplace_back(static_cast<float>(point.x * (src.cols - 1)), static_cast<float>(point.y * (src.rows - 1)));
    }
    const std::vector<cv::Point2f> to{{0.0f, 0.0f}, {right, 0.0f}, {right, bottom}, {0.0f, bottom}};
    // Four corners fix the homography exactly: the image library's four-point solution (the
    // calibration library's fit gives the same matrix, and would load three libraries more with the
    // program). A quadrilateral that folds onto a line has no homography.
    const cv::Mat homography = cv::getPerspectiveTransform(from, to);
    if (homography.empty() || !cv::checkRange(homography) || std::abs(cv::determinant(homography)) < 1e-12) {
        throw std::runtime_error("Failed to compute homography matrix");
    }
    cv::Mat warped;
    cv::warpPerspective(src, warped, homography, src.size(), interpolationFlag(interpolation), cv::BORDER_CONSTANT,
                        cv::Scalar::all(0));
    return warped;
}

cv::Mat applyAllTransforms(const cv::Mat& src, const CropSettings& settings, bool crop) {
    validateImage(src, "applyAllTransforms");
    if (!isValidPerspective(settings.perspective) || !isValidCrop(settings.crop)) {
        throw std::invalid_argument("Invalid crop settings");
    }
    cv::Mat result = src;
    if (std::abs(settings.rotation) > kAngleEpsilon) {
        result = rotateImage(result, settings.rotation, settings.expand, settings.interpolation);
    }
    if (settings.perspective.enabled) {
        result = applyPerspective(result, settings.perspective, settings.interpolation);
    }
    if (crop && !isIdentityCrop(settings.crop)) {
        result = result(computeCropRect(settings.crop, result.size())).clone();
    }
    return result;
}

namespace {

// Along one axis of the cover crop: which source pixels are scaled (start, length) and where the
// cut begins in what comes out. The scale is the whole image's, newLength / length, so every kept
// pixel sees the same sampling positions as in the whole image scaled.
struct CoverAxis {
    int sourceStart = 0;
    int sourceLength = 0;
    int cutStart = 0;
};

// Source pixels beyond the kept ones that a scaled pixel may read: the Lanczos taps reach 4 source
// pixels, an area cell one scaled pixel (added below), and one more for the rounding of positions.
constexpr int kCoverMargin = 5;

CoverAxis coverAxis(int length, int newLength, int target) {
    const int cut = (newLength - target) / 2;
    const double inverse = static_cast<double>(newLength) / length; // scaled pixels per source pixel
    const int margin = kCoverMargin + static_cast<int>(std::ceil(1.0 / inverse));
    const int first = std::max(0, static_cast<int>(std::floor(cut / inverse)) - margin);
    const int end = std::min(length, static_cast<int>(std::ceil((cut + target) / inverse)) + margin);
    // A start that maps onto a whole scaled pixel samples exactly where the whole image does: the
    // multiples of length / gcd (the scaled offset a multiple of newLength / gcd).
    const std::int64_t g = std::gcd(length, newLength);
    const std::int64_t step = length / g;
    std::int64_t start = first / step * step;
    std::int64_t offset = start / step * (newLength / g);
    // When no such start lies near the kept part (a scale in awkward numbers and a much longer
    // image), the nearest pixel is taken: positions then shift by less than one scaled pixel.
    if (static_cast<double>(end - start) * inverse > 2.0 * target + 4.0 * margin * inverse) {
        start = first;
        offset = static_cast<std::int64_t>(std::floor(first * inverse));
    }
    return {static_cast<int>(start), end - static_cast<int>(start), cut - static_cast<int>(offset)};
}

// The cut of a strong enlargement sampled directly at the positions the whole image's scaling
// uses: the margin a resize of the source pixels needs would come out enlarged too (the four
// Lanczos taps of a 1 × 10000 line enlarged 1000 times are 4000 rows on each side). `kept` holds the
// source pixels under the cut with their margin (remap takes coordinates below 32768).
cv::Mat sampleCut(const cv::Mat& kept, cv::Point keptAt, cv::Size source, cv::Size scaled, cv::Point cutAt, cv::Size target) {
    const double stepX = static_cast<double>(source.width) / scaled.width;
    const double stepY = static_cast<double>(source.height) / scaled.height;
    cv::Mat mapX(target, CV_32FC1), mapY(target, CV_32FC1);
    for (int j = 0; j < target.height; ++j) {
        const float y = static_cast<float>((cutAt.y + j + 0.5) * stepY - 0.5 - keptAt.y);
        float* xs = mapX.ptr<float>(j);
        float* ys = mapY.ptr<float>(j);
        for (int i = 0; i < target.width; ++i) {
            xs[i] = static_cast<float>((cutAt.x + i + 0.5) * stepX - 0.5 - keptAt.x);
            ys[i] = y;
        }
    }
    cv::Mat cut;
    cv::remap(kept, cut, mapX, mapY, cv::INTER_LANCZOS4, cv::BORDER_REPLICATE);
    return cut;
}

} // namespace

// The image scaled to cover tw × th and its centre cut, scaling only the source pixels under the cut
// (and a few around them): a 16385 × 16 image would otherwise become 1,024,063 × 1000 first.
cv::Mat cropResizeCoverCrop(const cv::Mat& src, int tw, int th) {
    if (src.empty()) {
        throw std::invalid_argument("cropResizeCoverCrop: empty source image");
    }
    if (tw <= 0 || th <= 0) {
        throw std::invalid_argument("cropResizeCoverCrop: non\u2011positive target size");
    }
    const float scaleX = static_cast<float>(tw) / static_cast<float>(src.cols);
    const float scaleY = static_cast<float>(th) / static_cast<float>(src.rows);
    const float scale = scaleX >= scaleY ? scaleX : scaleY;
    const int newWidth = static_cast<int>(std::round(static_cast<float>(src.cols) * scale));
    const int newHeight = static_cast<int>(std::round(static_cast<float>(src.rows) * scale));
    const CoverAxis x = coverAxis(src.cols, newWidth, tw);
    const CoverAxis y = coverAxis(src.rows, newHeight, th);
    const double inverseX = static_cast<double>(newWidth) / src.cols;
    const double inverseY = static_cast<double>(newHeight) / src.rows;
    const cv::Rect kept(x.sourceStart, y.sourceStart, x.sourceLength, y.sourceLength);
    if (scale >= 1.0f && (x.sourceLength * inverseX) * (y.sourceLength * inverseY) > 4.0 * tw * th) {
        return sampleCut(src(kept), kept.tl(), src.size(), {newWidth, newHeight},
                         {(newWidth - tw) / 2, (newHeight - th) / 2}, {tw, th});
    }
    // The factors, not a target size: OpenCV then samples at the whole image's positions.
    cv::Mat resized;
    cv::resize(src(kept), resized, cv::Size(), inverseX, inverseY, scale < 1.0f ? cv::INTER_AREA : cv::INTER_LANCZOS4);
    return resized(cv::Rect(x.cutStart, y.cutStart, tw, th)).clone();
}

cv::Size scaledSize(cv::Size size, double scale) {
    return {std::max(1, static_cast<int>(std::lround(size.width * scale))),
            std::max(1, static_cast<int>(std::lround(size.height * scale)))};
}

cv::Mat fitWithin(const cv::Mat& image, cv::Size limit) {
    if (image.empty() || (image.cols <= limit.width && image.rows <= limit.height)) {
        return image;
    }
    const double scale = std::min(static_cast<double>(limit.width) / image.cols,
                                  static_cast<double>(limit.height) / image.rows);
    cv::Size size = scaledSize(image.size(), scale);
    size.width = std::min(size.width, limit.width);
    size.height = std::min(size.height, limit.height);
    cv::Mat fitted;
    cv::resize(image, fitted, size, 0, 0, cv::INTER_AREA);
    return fitted;
}

} // namespace lumivant
