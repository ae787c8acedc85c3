/*
 * Turns rows of four ink samples into rows of three BGR samples, by one of two routes picked once
 * for the whole image. The calling thread first tries to build a Little CMS transform from the
 * profile bytes; a null result selects plain arithmetic instead of failing the conversion. Bands
 * of rows then share that transform and each write their own rows of the result.
 */
#include "imaging/CmykPixels.h"

#include "app/Log.h"
#include "app/ParallelLoop.h"
#include "imaging/IccManager.h"

#include <lcms2.h>
#include <opencv2/core.hpp>

#include <limits>
#include <memory>

namespace lumivant {
namespace {

// Sample has to match the depth of both matrices, because the row pointers are reinterpreted
// without a check.
template <class Sample> void plainRows(const cv::Mat& cmyk, cv::Mat& bgr, int first, int end) {
    constexpr double most = std::numeric_limits<Sample>::max();
    for (int y = first; y < end; ++y) {
        const Sample* in = cmyk.ptr<Sample>(y);
        Sample* out = bgr.ptr<Sample>(y);
        for (int x = 0; x < cmyk.cols; ++x, in += 4, out += 3) {
            // With 8-bit black 51, left is 204 / 255 = 0.8, so cyan 55 gives red 200 × 0.8 + 0.5,
            // cut to 160. Full black gives 0.5, cut to 0, and no ink gives 255.5, cut to 255, so
            // the cast stays in range.
            const double left = (most - in[3]) / most; // what the black ink leaves
            out[0] = static_cast<Sample>((most - in[2]) * left + 0.5); // blue: under yellow
            out[1] = static_cast<Sample>((most - in[1]) * left + 0.5); // green: under magenta
            out[2] = static_cast<Sample>((most - in[0]) * left + 0.5); // red: under cyan
        }
    }
}

struct CloseCmykProfile {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct DeleteTransform {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};

// Null (and a log line) when the profile is not one to read CMYK samples through.
std::unique_ptr<void, DeleteTransform> profileTransform(const std::vector<std::uint8_t>& bytes, bool sixteen,
                                                        const std::string& path) {
    if (bytes.empty()) return nullptr;
    // Closed on every return; a finished Little CMS transform no longer needs the profiles it was
    // made from.
    const std::unique_ptr<void, CloseCmykProfile> profile(
        cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
    if (profile == nullptr || cmsGetColorSpace(profile.get()) != cmsSigCmykData) {
        log(levels::warning, "[ICC]", "Embedded ICC profile is not a CMYK profile, CMYK converted plainly:", path,
            profile == nullptr ? std::string("unreadable") : iccColourSpaceName(profile.get()));
        return nullptr;
    }
    // No cache: the rows are converted on several threads through the one transform.
    std::unique_ptr<void, DeleteTransform> transform(
        cmsCreateTransform(profile.get(), sixteen ? TYPE_CMYK_16 : TYPE_CMYK_8, IccManager::instance().defaultProfile(),
                           sixteen ? TYPE_BGR_16 : TYPE_BGR_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
    if (transform == nullptr) {
        log(levels::warning, "[ICC]", "Embedded CMYK profile cannot be used, CMYK converted plainly:", path);
    }
    return transform;
}

} // namespace

cv::Mat cmykToBgr(const cv::Mat& cmyk, const std::vector<std::uint8_t>& profile, const std::string& path) {
    const bool sixteen = cmyk.depth() == CV_16U;
    cv::Mat bgr(cmyk.size(), CV_MAKETYPE(cmyk.depth(), 3));
    const auto transform = profileTransform(profile, sixteen, path);
    parallel_for(0, cmyk.rows, [&](int first, int end) {
        if (transform != nullptr) {
            for (int y = first; y < end; ++y) {
                // The length is counted in pixels, not samples or bytes.
                cmsDoTransform(transform.get(), cmyk.ptr(y), bgr.ptr(y), static_cast<cmsUInt32Number>(cmyk.cols));
            }
        } else if (sixteen) {
            plainRows<std::uint16_t>(cmyk, bgr, first, end);
        } else {
            plainRows<std::uint8_t>(cmyk, bgr, first, end);
        }
    });
    return bgr;
}

} // namespace lumivant
