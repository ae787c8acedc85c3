/*
 * Turns a job into a small toned 8-bit picture and hands it to the store hook that fits the job.
 * makeImage takes the image the job carries or decodes the file, applies the tone and then reduces
 * the size. run stops on an empty result, so an empty picture never reaches a hook.
 */
#include "session/PreviewJob.h"

#include "imaging/ColorToneTransform.h"
#include "imaging/FileKinds.h"
#include "imaging/UniLoader.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace lumivant {

cv::Mat preview_job::makeImage(PreviewJob& job) {
    cv::Mat image = job.image;
    if (image.empty()) {
        const auto loader = UniLoader::create(job.path, &job.editSettings, /*halfSize*/ true, /*prefer16bit*/ false);
        loader->setPreviewSize(shorterSide, shorterSide);
        loader->load();
        loader->decode();
        image = loader->image();
        if (image.empty()) return {};
    }
    // The tone of the decoder that reads the file.
    const ToneSettings& tone = imageFileKind(job.path) == ImageFileKind::kPlatformRawFileKind
                                   ? job.editSettings.apple_raw.tone
                                   : job.editSettings.lum_raw.tone;
    if (image.type() == CV_16UC3) {
        image = imaging::adjustToneBGR16_LUT(image, tone);
        // Tone is applied to the 16-bit values first and the rounding to 8 bits follows; 65535 /
        // 257 gives exactly 255.
        image.convertTo(image, CV_8UC3, 1.0 / 257.0, 0.0);
    } else {
        image = imaging::adjustToneBGR_LUT(image, tone);
    }
    const int shorter = std::min(image.cols, image.rows);
    // Only shrinks: 6000x4000 gives factor 0.1 and 600x400, while 500x300 stays as it is.
    if (shorter > shorterSide) {
        const double factor = static_cast<double>(shorterSide) / shorter;
        cv::Mat scaled;
        cv::resize(image, scaled, cv::Size(), factor, factor, cv::INTER_AREA);
        image = scaled;
    }
    return image;
}

void preview_job::run(PreviewJob job, const SessionServiceHooks& services) {
    const cv::Mat image = makeImage(job);
    if (image.empty()) return;
    if (job.projectEntryId.empty()) {
        // An unset hook is skipped, since calling an empty std::function throws.
        if (services.storeEntryPreview) services.storeEntryPreview(job.entryId, image, slot);
    } else if (services.storeProjectEntryPreview) {
        services.storeProjectEntryPreview(job.projectEntryId, image, slot);
    }
}

} // namespace lumivant
