/*
 * Produces the picture for one thumbnail cell, reusing stored work where it can. For a raw file
 * runThumbnailLoad first asks the catalog for a preview; otherwise it decodes the file, records
 * size, flags and metadata in ImageDataCache, and writes a reduced preview of an unedited raw back
 * to the catalog for later loads. Both paths fit the image to the cell last, so the stored copy is
 * never cropped to one cell.
 */
#include "ui/widgets/ThumbnailLoad.h"

#include "catalog/CatalogRepository.h"
#include "imaging/ImageDataCache.h"
#include "imaging/ImageGeometry.h"
#include "imaging/ImageInfo.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace lumivant {

namespace {

// Atomic because loads may run on several threads at once.
std::atomic<int> decodes{0};
std::function<void(const std::string&)> loadHook;

constexpr int kPreviewSlot = 1;

// Looks the path up without creating an entry. A project entry's own preview comes first, then the
// file's; an empty image counts as none in both cases.
std::optional<cv::Mat> storedPreview(const ThumbnailLoadJob& job) {
    CatalogRepository& catalog = CatalogRepository::instance();
    const std::optional<CatalogEntry> entry = catalog.findEntryByPath(job.path);
    if (!entry) {
        return std::nullopt;
    }
    std::optional<cv::Mat> preview;
    if (!job.projectEntryId.empty()) {
        preview = catalog.loadProjectEntryPreview(job.projectEntryId, kPreviewSlot);
    }
    if (!preview || preview->empty()) {
        preview = catalog.loadEntryPreview(entry->entryId, kPreviewSlot);
    }
    if (!preview || preview->empty()) {
        return std::nullopt;
    }
    return preview;
}

void storePreview(const ThumbnailLoadJob& job, const cv::Mat& decoded) {
    cv::Mat small = decoded;
    const int shortSide = std::min(decoded.cols, decoded.rows);
    if (shortSide > kStoredPreviewShortSide) {
        // A decode of 1200 × 800 gets factor 0.5 and is stored as 600 × 400; smaller images are
        // stored as they are. The resize allocates new pixels for small, so decoded, which shares
        // its buffer until then, stays intact.
        const double factor = double(kStoredPreviewShortSide) / shortSide;
        cv::resize(decoded, small, cv::Size(), factor, factor, cv::INTER_AREA);
    }
    CatalogRepository& catalog = CatalogRepository::instance();
    // Needed even when only the project preview is written, because storedPreview gives up on a
    // path without an entry.
    const std::string entryId = catalog.getOrCreateEntryId(job.path);
    if (entryId.empty()) {
        return; // a closed catalog stores nothing
    }
    if (job.projectEntryId.empty()) {
        catalog.setEntryPreview(entryId, small, kPreviewSlot);
    } else {
        catalog.setProjectEntryPreview(job.projectEntryId, small, kPreviewSlot);
    }
}

} // namespace

cv::Mat fitImage(const cv::Mat& source, int width, int height, bool cover) {
    if (source.empty()) {
        return source;
    }
    if (cover) {
        return cropResizeCoverCrop(source, width, height);
    }
    // The tighter side decides: 4000 × 3000 into 200 × 200 gives min(0.05, 0.067), so 200 × 150. A
    // source 202 wide for a width of 200 is within the tolerance and comes back unscaled, so the
    // result can slightly exceed the box and may share the source's pixels.
    const double scale = std::min(double(width) / source.cols, double(height) / source.rows);
    if (std::abs(scale - 1.0) <= 0.01) {
        return source;
    }
    cv::Mat resized;
    cv::resize(source, resized, scaledSize(source.size(), scale), 0, 0, cv::INTER_AREA);
    return resized;
}

int thumbnailDecodeCount() { return decodes.load(); }

void setThumbnailLoadHook(std::function<void(const std::string&)> hook) { loadHook = std::move(hook); }

PreviewImage runThumbnailLoad(const ThumbnailLoadJob& job) {
    if (loadHook) {
        loadHook(job.path);
    }
    ImageDataCache& cache = ImageDataCache::instance();
    std::optional<ImageDataCache::Entry> cached = cache.get(job.path);

    if (job.isRaw) {
        if (const std::optional<cv::Mat> stored = storedPreview(job)) {
            // The stored preview is reduced, so the file's own size has to come from the cache or
            // its header. If the header cannot be read, the entry keeps its default size.
            if (!cached) {
                ImageDataCache::Entry entry;
                if (const std::optional<ImageInfo> info = readImageInfo(job.path)) {
                    entry.width = info->width;
                    entry.height = info->height;
                }
                entry.metadata = ImageDataCache::readMetadata(job.path);
                cache.put(job.path, entry);
                cached = entry;
            }
            PreviewImage result;
            result.image = fitImage(*stored, job.width, job.height, job.cover);
            result.width = cached->width;
            result.height = cached->height;
            return result;
        }
    }

    int side = std::max(job.width, job.height);
    if (job.isRaw && !job.editSettings) {
        // A 200 × 150 cell decodes an unedited raw at 800. With edit settings it stays at 200,
        // since that result is not stored.
        side = std::max(side, kRawDecodeSide);
    }
    ++decodes;
    PreviewImage decoded =
        loadPreviewImage(job.path, side, side, false, job.editSettings ? &*job.editSettings : nullptr);
    // A file whose size cannot even be read (corrupt, zero bytes) gives nothing without a flag;
    // the cell says it could not be loaded rather than loading forever.
    if (decoded.image.empty()) {
        decoded.loadFailed = true;
    }
    ImageDataCache::Entry entry;
    entry.width = decoded.width;
    entry.height = decoded.height;
    entry.loadFailed = decoded.loadFailed;
    entry.fileMissing = decoded.fileMissing;
    // The put below replaces the whole entry, so metadata already read is carried over instead of
    // being read from the file again.
    entry.metadata = cached ? cached->metadata : ImageDataCache::readMetadata(job.path);
    cache.put(job.path, entry);

    // Only an unedited, successful decode is stored, since later loads take the preview for the
    // file's plain picture. This must come before fitImage, which may shrink or crop the image to
    // the cell.
    if (job.isRaw && !job.editSettings && !decoded.image.empty() && !decoded.loadFailed) {
        storePreview(job, decoded.image);
    }
    decoded.image = fitImage(decoded.image, job.width, job.height, job.cover);
    return decoded;
}

} // namespace lumivant
