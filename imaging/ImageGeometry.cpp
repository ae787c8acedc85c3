#include "imaging/ImageGeometry.h"

#include "state/CropSettings.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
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
    const cv::Mat homography = cv::findHomography(from, to, 0, 3.0, cv::noArray(), 2000, 0.995);
    if (homography.empty()) {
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
    cv::Mat resized;
    cv::resize(src, resized, cv::Size(newWidth, newHeight), 0.0, 0.0, scale < 1.0f ? cv::INTER_AREA : cv::INTER_LANCZOS4);
    const cv::Rect cut((newWidth - tw) / 2, (newHeight - th) / 2, tw, th);
    return resized(cut).clone();
}

} // namespace lumivant
