/*
 * Takes one file through loading, source profile conversion, optional development and display
 * conversion, each step working on the previous one's image. One settings object serves them all:
 * the loader receives a pointer to it first, and the later steps read it. The stale callback is
 * asked between steps, so an abandoned request still finishes the step it is in.
 */
#include "ui/FullscreenPreviewLoad.h"

#include "app/Log.h"
#include "catalog/CatalogRepository.h"
#include "imaging/ColorToneTransform.h"
#include "imaging/FileKinds.h"
#include "imaging/IccManager.h"
#include "imaging/IccTransform.h"
#include "imaging/ImageConversions.h"
#include "imaging/ImageGeometry.h"
#include "imaging/UniLoader.h"
#include "profiles/CoreAssetsManager.h"
#include "session/DeviceManager.h"
#include "session/LumivantProcessor.h"
#include "state/EditSettings.h"

#include <exception>
#include <memory>

namespace lumivant {

namespace {

constexpr std::string_view kFullscreenPreviewLoadTag = "[Browser]";
constexpr const char* kFilmError = "Preview Film process error:";

// A project entry id decides alone: the file's own catalog entry is not consulted as a fallback.
// An empty result makes the caller load with default settings and skip development.
std::optional<EditSettings> storedEdit(const FullscreenPreviewRequest& request) {
    const CatalogRepository& catalog = CatalogRepository::instance();
    if (!request.projectEntryId.empty()) {
        return catalog.loadProjectEntryEdit(request.projectEntryId);
    }
    if (const std::optional<CatalogEntry> entry = catalog.findEntryByPath(request.path)) {
        return catalog.loadEntryEdit(entry->entryId);
    }
    return std::nullopt;
}

// Raw tone, crop and the film process of the stored edit, on the working-space image.
cv::Mat develop(cv::Mat image, const std::string& path, EditSettings& edit) {
    if (isRawFile(path)) {
        // The two kinds of raw file keep separate tone settings in the edit, so the file's kind
        // picks the set that belongs to it.
        const ToneSettings& tone =
            imageFileKind(path) == kPlatformRawFileKind ? edit.apple_raw.tone : edit.lum_raw.tone;
        image = imaging::adjustToneBGR_LUT(image, tone);
    }
    if (edit.crop.enabled) {
        image = applyAllTransforms(image, edit.crop, true);
    }
    // Has to come before process(), which reads the same state; this is why the edit is taken by
    // non-const reference.
    CoreAssetsManager::instance().applyProfiles(edit.state);
    // Declared before the processor, so the lease outlives it and is still held while the output
    // is read.
    const CommandQueueLease queue;
    if (queue.get() == nullptr) {
        log(levels::error, kFullscreenPreviewLoadTag, kFilmError, "No command queue available.");
        return image; // shown unprocessed
    }
    // Shown at the screen's size: a frame larger than the device's largest image is filmed smaller.
    image = fitWithin(image, LumivantProcessor::largestImage(queue.get()));
    LumivantProcessor processor;
    processor.makeInput(toFloatRGBA(image));
    // Stays false when process() throws, so the picture returned is then the toned, cropped and
    // fitted image without film.
    bool filmed = false;
    try {
        filmed = processor.process(edit.state, queue.get(), true);
    } catch (const std::exception& e) {
        log(levels::error, kFullscreenPreviewLoadTag, kFilmError, e.what());
    }
    return filmed ? toBGR8(processor.output()) : image;
}

} // namespace

std::optional<FullscreenPreviewPicture> loadFullscreenPreview(const FullscreenPreviewRequest& request,
                                                              const std::function<bool()>& stale) {
    const std::optional<EditSettings> edit = storedEdit(request);
    EditSettings settings = edit ? *edit : EditSettings{};
    cv::Mat image;
    {
        // The inner scope destroys the loader before the later steps allocate their own images;
        // the cv::Mat keeps its pixels by reference count.
        const std::unique_ptr<UniLoader> loader = UniLoader::create(request.path, &settings, false, false);
        loader->load();
        loader->decode();
        image = loader->image();
    }
    FullscreenPreviewPicture result;
    if (image.empty()) {
        return result; // LoadFailed
    }
    if (stale()) return std::nullopt;

    // A conversion between equal profiles is a copy of the whole image: skipped.
    const IccManager& icc = IccManager::instance();
    const IccProfileHandle working = icc.defaultProfile();
    if (isRasterFile(request.path)) {
        const IccProfileHandle source = icc.findProfile(settings.source.icc_profile);
        cv::Mat converted;
        // Converting into a separate image leaves the loaded one untouched on failure. An unknown
        // source profile or a failed conversion does not end the load: the image goes on as it is.
        if (source != nullptr && source != working && iccTransformLinear(image, source, converted, working)) {
            image = converted;
        }
    }
    if (edit && request.filmPreview) {
        if (stale()) return std::nullopt;
        image = develop(std::move(image), request.path, settings);
    }
    if (stale()) return std::nullopt;

    bool transformed = true;
    if (request.display == working) {
        // Shares the pixels instead of copying them.
        result.displayImage = image;
    } else {
        transformed = iccTransformParallel(image, working, result.displayImage, request.display);
    }
    if (!transformed) {
        result.outcome = FullscreenPreviewPicture::Outcome::TransformFailed;
        // Drops whatever the failed conversion may have left there, so that an image is present
        // for the Shown outcome alone.
        result.displayImage = cv::Mat();
        return result;
    }
    result.outcome = FullscreenPreviewPicture::Outcome::Shown;
    result.picture = matToQImage(result.displayImage);
    return result;
}

} // namespace lumivant
