#include "imaging/UniLoader_LibRaw.h"

#include "app/Log.h"
#include "imaging/DecodeBudget.h"
#include "imaging/ImageHeader.h"
#include "imaging/Stopwatch.h"
#include "state/EditSettings.h"

#include <algorithm>

namespace lumivant {
namespace {

constexpr std::string_view kUniLoaderLibRawTag = "[Doc Renderer]";

void copyRange(float (&target)[3], const states::RangedValue& value) {
    target[0] = value.value;
    target[1] = value.min;
    target[2] = value.max;
}

} // namespace

RawProcessingParams makeRawProcessingParams(const LumRawSettings& raw, bool halfSize, bool prefer16bit) {
    RawProcessingParams params;
    params.halfSize = halfSize;
    params.cameraWhiteBalance = false;
    params.autoWhiteBalance = false;
    params.outputBits = prefer16bit ? 16 : 8;
    params.option2 = 0;
    copyRange(params.gain, raw.gain);
    copyRange(params.gainPreserveHighlights, raw.gain_preserve_hl);
    if (raw.white_balance == raw_white_balance::camera)
        params.cameraWhiteBalance = true;
    else if (raw.white_balance == raw_white_balance::automatic)
        params.autoWhiteBalance = true;
    return params;
}

struct UniLoader_LibRaw::KeptRaw {
    std::mutex turn;
    RawProcessor processor{true};
    RawLayout layout; // as the file stated it when it was opened (processing changes the library's sizes)
};

// A half-size picture is doubled to the full image's pixel size, unless it is for a preview that it
// covers as it is (a thumbnail: doubled, a 24 MP raw's would be 72 MB for nothing).
int UniLoader_LibRaw::repeatOf(const RawLayout& layout, bool halfSize) const {
    if (!halfSize) return 1;
    const std::uint64_t shorterHalf = std::min(layout.width, layout.height) / 2;
    const bool preview = previewWidth > 0 || previewHeight > 0;
    return preview && shorterHalf >= static_cast<std::uint64_t>(std::max(previewWidth, previewHeight)) ? 1 : 2;
}

// The bytes of one processing of `layout` into this loader's picture.
std::uint64_t UniLoader_LibRaw::processBytes(const RawLayout& layout, bool halfSize) const {
    return rawProcessBytes(layout, {halfSize, prefer16bit ? 2 : 1, repeatOf(layout, halfSize)});
}

UniLoader_LibRaw::UniLoader_LibRaw(std::string path_, EditSettings* settings_, bool halfSizeRequested_,
                                   bool prefer16bit_)
    : UniLoader(std::move(path_), settings_), kept(std::make_shared<KeptRaw>()),
      halfSizeRequested(halfSizeRequested_), prefer16bit(prefer16bit_) {}

UniLoader_LibRaw::UniLoader_LibRaw(std::string path_, EditSettings* settings_, bool prefer16bit_,
                                   std::shared_ptr<KeptRaw> kept_)
    : UniLoader(std::move(path_), settings_), kept(std::move(kept_)), loadedByOther(true),
      halfSizeRequested(false), prefer16bit(prefer16bit_) {}

UniLoader_LibRaw::~UniLoader_LibRaw() = default;

std::unique_ptr<UniLoader> UniLoader_LibRaw::fullSizeLoader(EditSettings* settings_) const {
    if (error() || !halfSizeInUse) return nullptr;
    return std::unique_ptr<UniLoader>(new UniLoader_LibRaw(path, settings_, prefer16bit, kept));
}

void UniLoader_LibRaw::loadPhase() {
    if (loadedByOther) return;
    if (Error empty = emptyFileError(path)) {
        log(levels::error, kUniLoaderLibRawTag, "Error opening RAW file:", empty.message());
        fail(std::move(empty));
        return;
    }
    RawProcessor& processor = kept->processor;
    const std::lock_guard turn(kept->turn);
    Stopwatch opening("UL RAW load");
    int code = processor.open(path);
    if (code != 0) {
        log(levels::error, kUniLoaderLibRawTag, "Error opening RAW file:", path, processor.errorString(code));
        fail(Error(error_code::io_failed, processor.errorString(code)));
        return;
    }
    opening.stop();

    // The sensor data and the first processing are reserved at once, before either is allocated:
    // a loader that held the one while it waited for the other could wait on loaders doing the same.
    RawLayout& layout = kept->layout;
    processor.openedLayout(layout);
    held = {}; // a load again gives back the last one's first
    const bool halfSize = halfSizeRequested && layout.halves;
    auto reserved = DecodeBudget::process().reserve(
        layout.width, layout.height, rawUnpackBytes(layout) + processBytes(layout, halfSize), path);
    if (!reserved) {
        log(levels::error, kUniLoaderLibRawTag, "Error unpacking RAW file:", reserved.error().message());
        fail(reserved.error());
        layout = {}; // nothing unpacked: no decode reserves for it
        return;
    }
    held = std::move(*reserved);

    Stopwatch unpacking("UL RAW decode");
    code = processor.unpack();
    if (code != 0) {
        held = {};
        log(levels::error, kUniLoaderLibRawTag, "Error unpacking RAW file:", path, processor.errorString(code));
        fail(Error(error_code::io_failed, processor.errorString(code)));
        return;
    }
    unpacking.stop();
    halfSizeInUse = halfSizeRequested && processor.isHalfSizeSupported();
}

void UniLoader_LibRaw::decodePhase() {
    // The first decode after a load runs on the load's reservation; a later one (the raw settings
    // changed) and the full-size loader's reserve their processing. Before the turn is taken: the
    // other loader's decode, which may hold it, gives its own back when it ends.
    DecodeBudget::Reservation processing = std::move(held);
    const RawLayout& layout = kept->layout;
    if (processing.bytes() == 0 && layout.width > 0) {
        auto reserved =
            DecodeBudget::process().reserve(layout.width, layout.height, processBytes(layout, halfSizeInUse), path);
        if (!reserved) {
            log(levels::error, kUniLoaderLibRawTag, "Error processing RAW image:", reserved.error().message());
            if (!error()) fail(reserved.error());
            return;
        }
        processing = std::move(*reserved);
    }
    RawProcessor& processor = kept->processor;
    const std::lock_guard turn(kept->turn); // the other loader of the same data decodes after this one
    Stopwatch processingTime(halfSizeInUse ? "UL RAW process (reduced)" : "UL RAW process");
    // Without an edit the defaults of the raw settings apply.
    const LumRawSettings raw = settings != nullptr ? settings->lum_raw : LumRawSettings{};
    const RawProcessingParams params = makeRawProcessingParams(raw, halfSizeInUse, prefer16bit);
    processor.setParams(params);
    const int code = processor.process();
    if (code != 0) {
        log(levels::error, kUniLoaderLibRawTag, "Error processing RAW image:", path, processor.errorString(code));
        // After a failed load the load's reason is the cause, not the call out of order.
        if (!error()) fail(Error(error_code::io_failed, processor.errorString(code)));
        return;
    }
    int width = 0, height = 0;
    if (!processor.processedImageSize(width, height)) {
        log(levels::error, kUniLoaderLibRawTag, "Failed to retrieve processed RAW image:", path);
        fail(Error(error_code::io_failed, "Failed to retrieve processed RAW image"));
        return;
    }
    // Written straight into the result in its blue, green, red order: no copy of the processor's
    // own and no channel swap afterwards; a half-size decode doubled in the same pass, not by a
    // second one over the full-size image (a preview's as it is where it covers the preview). New
    // pixels each time: the last decode's may be held.
    const int repeat = repeatOf(kept->layout, halfSizeInUse);
    decodedImage = cv::Mat(height * repeat, width * repeat, CV_MAKETYPE(params.outputBits == 16 ? CV_16U : CV_8U, 3));
    processor.writeProcessedImage(decodedImage.data, decodedImage.step, true, repeat);
    // The library's own image (four samples a pixel, larger than the result) is not needed again
    // until the next decode makes it anew from the sensor data, which stays.
    processor.releaseProcessedImage();
    processingTime.stop();
}

bool UniLoader_LibRaw::isReduced() const {
    return halfSizeInUse;
}

} // namespace lumivant
