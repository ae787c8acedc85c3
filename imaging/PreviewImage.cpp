#include "imaging/PreviewImage.h"

#include "app/Log.h"
#include "catalog/FsUtil.h"
#include "imaging/ColorToneTransform.h"
#include "imaging/FileKinds.h"
#include "imaging/ImageGeometry.h"
#include "imaging/ImageInfo.h"
#include "imaging/StoredEditLookup.h"
#include "imaging/UniLoader.h"
#include "state/EditSettings.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace lumivant {

namespace {

constexpr const char* kThumbuilderTag = "[Thumbuilder]";

// Scales by the smaller of the two box ratios with area interpolation. A side that would round
// to no pixel (a 10000 × 1 strip into an 800 box) is kept at one pixel.
cv::Mat fitIntoBox(const cv::Mat& image, int boxWidth, int boxHeight) {
    const double horizontal = static_cast<double>(boxWidth) / image.cols;
    const double vertical = static_cast<double>(boxHeight) / image.rows;
    const double scale = vertical < horizontal ? vertical : horizontal;
    cv::Mat fitted;
    const int width = cvRound(image.cols * scale);
    const int height = cvRound(image.rows * scale);
    if (scale > 0 && (width < 1 || height < 1)) {
        cv::resize(image, fitted, cv::Size(std::max(width, 1), std::max(height, 1)), 0, 0, cv::INTER_AREA);
    } else {
        // A box that is not positive fails here with OpenCV's exception.
        cv::resize(image, fitted, cv::Size(), scale, scale, cv::INTER_AREA);
    }
    return fitted;
}

} // namespace

PreviewImage loadPreviewImage(const std::string& path, int boxWidth, int boxHeight, bool cover,
                              const EditSettings* edit) {
    PreviewImage result;
    try {
        if (!fsutil::exists(path)) {
            log(levels::warning, kThumbuilderTag, "File does not exist:", path);
            result.fileMissing = true;
            result.loadFailed = true;
            return result;
        }
    } catch (const std::filesystem::filesystem_error& e) {
        // The thumbnail workers run this on their own threads: a path that cannot be tested is a
        // failed load, not an exception escaping the worker.
        log(levels::warning, kThumbuilderTag, "Failed to load image for preview:", path, e.what());
        result.loadFailed = true;
        return result;
    }

    const auto info = readImageInfo(path);
    if (!info) {
        return result;
    }
    result.width = info->width;
    result.height = info->height;

    std::optional<EditSettings> storedEdit =
        edit != nullptr ? std::optional<EditSettings>(*edit) : lookUpStoredEdit(path);
    const bool hasStoredEdit = storedEdit.has_value();
    EditSettings settings = hasStoredEdit ? std::move(*storedEdit) : EditSettings{};

    cv::Mat image;
    {
        auto loader = UniLoader::create(path, &settings, true, false);
        loader->setPreviewSize(boxWidth, boxHeight);
        loader->load();
        loader->decode();
        image = loader->image();
    }
    if (image.empty()) {
        log(levels::warning, kThumbuilderTag, "Failed to load image for preview:", path);
        result.loadFailed = true;
        return result;
    }

    if (hasStoredEdit && isRawFile(path)) {
        const ToneSettings& tone =
            imageFileKind(path) == kPlatformRawFileKind ? settings.apple_raw.tone : settings.lum_raw.tone;
        image = imaging::adjustToneBGR_LUT(image, tone);
    }

    result.image = cover ? cropResizeCoverCrop(image, boxWidth, boxHeight) : fitIntoBox(image, boxWidth, boxHeight);
    return result;
}

} // namespace lumivant
