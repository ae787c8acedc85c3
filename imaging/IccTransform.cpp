#include "imaging/IccTransform.h"

#include "app/Log.h"
#include "app/ParallelLoop.h"

#include <lcms2.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace lumivant {
namespace {

constexpr std::string_view kIccTransformTag = "[ICC]";

struct PixelFormat {
    cmsUInt32Number format;
    int bytesPerPixel;
};

std::optional<PixelFormat> pixelFormatOf(const cv::Mat& image) {
    switch (image.type()) {
    case CV_8UC3:
        return PixelFormat{TYPE_BGR_8, 3};
    case CV_16UC3:
        return PixelFormat{TYPE_BGR_16, 6};
    case CV_32FC4:
        return PixelFormat{TYPE_RGBA_FLT, 16};
    default:
        return std::nullopt;
    }
}

// Little CMS leaves extra channels alone unless asked; the float RGBA images of the film
// pipeline need their alpha carried into the freshly allocated destination.
cmsUInt32Number flagsFor(cmsUInt32Number format) {
    return T_EXTRA(format) != 0 ? cmsFLAGS_COPY_ALPHA : 0;
}

cmsHTRANSFORM createTransform(IccProfileHandle sourceProfile, IccProfileHandle destinationProfile,
                              cmsUInt32Number format) {
    if (sourceProfile == nullptr || destinationProfile == nullptr)
        return nullptr;
    // Little CMS locks a profile while it reads its tags, so transforms may be created from
    // the registry's shared handles on several threads at once.
    return cmsCreateTransform(sourceProfile, format, destinationProfile, format, INTENT_PERCEPTUAL,
                              flagsFor(format));
}

// Logs the failure and leaves the source's pixels, unconverted, in the destination: callers that
// go on with the destination (the renderer does) see the image as it was, never memory that
// nothing wrote.
bool fail(std::string_view message, const cv::Mat& source, cv::Mat& destination) {
    log(levels::error, kIccTransformTag, message);
    destination = source.clone();
    return false;
}

// A destination that is a view into a larger image cannot take a continuous block: give it
// its own memory.
void allocateLike(const cv::Mat& source, cv::Mat& destination) {
    if (!destination.isContinuous())
        destination.release();
    destination.create(source.size(), source.type());
}

} // namespace

std::array<std::pair<int, int>, kIccTransformBands> iccTransformBandRows(int rows) {
    std::array<std::pair<int, int>, kIccTransformBands> bands{};
    const int bandHeight = (rows + kIccTransformBands - 1) / kIccTransformBands;
    for (int k = 0; k < kIccTransformBands; ++k)
        bands[k] = {std::min(k * bandHeight, rows), std::min((k + 1) * bandHeight, rows)};
    return bands;
}

bool iccTransformLinear(const cv::Mat& source, IccProfileHandle sourceProfile, cv::Mat& destination,
                        IccProfileHandle destinationProfile) {
    if (sourceProfile == destinationProfile) {
        destination = source.clone();
        return true;
    }
    if (source.rows == 0 || source.cols == 0)
        return fail("ICC transform (linear): Invalid image dimensions", source, destination);
    if (!source.isContinuous()) return fail("ICC transform (linear): Non-contiguous memory", source, destination);
    allocateLike(source, destination);
    if (destination.size() != source.size() || !destination.isContinuous())
        return fail("ICC transform (linear): Failed to create destination image", source, destination);
    const std::optional<PixelFormat> pixelFormat = pixelFormatOf(source);
    if (!pixelFormat) return fail("ICC transform (linear): Invalid image type", source, destination);
    cmsHTRANSFORM transform = createTransform(sourceProfile, destinationProfile, pixelFormat->format);
    if (transform == nullptr)
        return fail("ICC transform (linear): Failed to create color transform.", source, destination);
    cmsDoTransform(transform, source.data, destination.data, static_cast<cmsUInt32Number>(source.total()));
    cmsDeleteTransform(transform);
    return true;
}

bool iccTransformChunk(const IccTransformBand& band) {
    cmsHTRANSFORM transform = createTransform(band.sourceProfile, band.destinationProfile, band.format);
    if (transform == nullptr) {
        log(levels::error, kIccTransformTag, "ICC transform (par): Failed to create transform for chunk", band.firstRow);
        return false;
    }
    const std::size_t columns = static_cast<std::size_t>(band.source->cols);
    const std::size_t offset = static_cast<std::size_t>(band.firstRow) * columns * band.bytesPerPixel;
    const std::size_t pixels = static_cast<std::size_t>(band.endRow - band.firstRow) * columns;
    if (pixels > 0)
        cmsDoTransform(transform, band.source->data + offset, band.destination->data + offset,
                       static_cast<cmsUInt32Number>(pixels));
    cmsDeleteTransform(transform);
    return true;
}

bool iccTransformParallel(const cv::Mat& source, IccProfileHandle sourceProfile, cv::Mat& destination,
                          IccProfileHandle destinationProfile) {
    if (sourceProfile == destinationProfile) {
        destination = source.clone();
        return true;
    }
    if (source.rows == 0 || source.cols == 0)
        return fail("ICC transform (par): Invalid image dimensions", source, destination);
    if (!source.isContinuous()) return fail("ICC transform (par): Non-contiguous memory", source, destination);
    allocateLike(source, destination);
    const std::optional<PixelFormat> pixelFormat = pixelFormatOf(source);
    if (!pixelFormat) return fail("ICC transform (par): Invalid image type", source, destination);

    // Bands write disjoint rows, so all of them run at once; each reports into its own slot.
    const auto rows = iccTransformBandRows(source.rows);
    std::array<bool, kIccTransformBands> succeeded{};
    parallel_for(
        0, kIccTransformBands,
        [&](int first, int end) {
            for (int k = first; k < end; ++k) {
                const IccTransformBand band{&source,        &destination,       rows[k].first,
                                            rows[k].second, sourceProfile,      destinationProfile,
                                            pixelFormat->format, pixelFormat->bytesPerPixel};
                succeeded[k] = iccTransformChunk(band);
            }
        },
        kIccTransformBands);
    if (!std::all_of(succeeded.begin(), succeeded.end(), [](bool ok) { return ok; })) {
        destination = source.clone(); // the failed bands were never written (each logged itself)
        return false;
    }
    return true;
}

bool iccTransformGreyToBgr(const cv::Mat& grey, IccProfileHandle greyProfile, cv::Mat& bgr,
                           IccProfileHandle rgbProfile) {
    const bool eightBit = grey.type() == CV_8UC1;
    if (!eightBit && grey.type() != CV_16UC1) {
        log(levels::error, kIccTransformTag, "ICC transform (grey): Invalid image type");
        bgr.release();
        return false;
    }
    const cv::Mat source = grey.isContinuous() ? grey : grey.clone();
    cv::Mat converted(source.size(), eightBit ? CV_8UC3 : CV_16UC3);
    cmsHTRANSFORM transform = nullptr;
    if (greyProfile != nullptr && rgbProfile != nullptr) {
        transform = cmsCreateTransform(greyProfile, eightBit ? TYPE_GRAY_8 : TYPE_GRAY_16, rgbProfile,
                                       eightBit ? TYPE_BGR_8 : TYPE_BGR_16, INTENT_PERCEPTUAL, 0);
    }
    if (transform == nullptr) {
        log(levels::error, kIccTransformTag, "ICC transform (grey): Failed to create color transform.");
        cv::cvtColor(source, bgr, cv::COLOR_GRAY2BGR); // the grey levels as they were
        return false;
    }
    cmsDoTransform(transform, source.data, converted.data, static_cast<cmsUInt32Number>(source.total()));
    cmsDeleteTransform(transform);
    bgr = converted;
    return true;
}

} // namespace lumivant
