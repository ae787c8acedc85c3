#include "imaging/ImageRoadMemory.h"

#include "imaging/DecodeBudget.h"
#include "imaging/FileKinds.h"
#include "imaging/ImageHeader.h"
#include "imaging/RawDecodeMemory.h"
#include "imaging/RawProcessor.h"

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <utility>

namespace lumivant {

namespace {

std::string gigabytes(std::uint64_t bytes) { return fmt::format("{:.1f} GB", static_cast<double>(bytes) / 1e9); }

const char* roadName(ImageRoad road) { return road == ImageRoad::editor ? "to edit" : "to export"; }

} // namespace

// Resident pages: the second field of /proc/self/statm.
std::uint64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// What lives at each road's peak, measured beyond the process's own peak without an image
// (bench/session/RoadPeaksBench.cpp: 16 to 144 MP TIFFs, 8 and 16 bits, six looks):
//  - the export: the decoded samples and one float RGBA frame on the device (the film runs in
//    place, the last kernel writes the encoder's 8-bit pixels over 8-bit decoded ones, beside
//    16-bit ones); a second frame where the output blends in the unprocessed image (on both
//    roads: 16 bytes a pixel more);
//  - the editor: the decoded samples, the prepared image (8 bits), the float frame and the whole
//    frame's picture shown (8-bit RGBA): 25.4-25.8 bytes a pixel at 8 bits, 29 at 16, beside the
//    view's own film buffers;
//  - grain's noise tiles, and bloom's and halation's reduced textures (a fixed number of rows):
//    60, 20-50 and 65-100 MB for a square image, the latter two wider with a wider image.
std::uint64_t imageRoadBytes(const ImageRoadSize& size) {
    constexpr std::uint64_t kMB = 1'000'000;
    constexpr std::uint64_t kFloatFrame = 16;             // a pixel's float RGBA on the device
    constexpr std::uint64_t kEditorPictures = 3 + 4;      // the prepared image and the picture shown
    constexpr std::uint64_t kViewBuffers = 64 * kMB;      // the editor's view filmed at up to 1080p
    constexpr std::uint64_t kGrainTiles = 64 * kMB;       // for any size
    constexpr std::uint64_t kBloomTextures = 48 * kMB;    // for a square image
    constexpr std::uint64_t kHalationTextures = 96 * kMB; // for a square image
    constexpr std::uint64_t kTransfers = 48 * kMB;        // the transfers', the encoder's buffers, the file written
    const std::uint64_t pixels = size.width * size.height;
    const std::uint64_t decoded = pixels * 3 * static_cast<std::uint64_t>(size.sampleBytes);
    const std::uint64_t sensor = size.keepsSensorData ? pixels * 2 : 0;
    const RoadLook& look = size.look;
    // Widths past the height widen the reduced textures (a portrait frame keeps the square's).
    const std::uint64_t reduced = (look.bloom ? kBloomTextures : 0) + (look.halation ? kHalationTextures : 0);
    const std::uint64_t effects =
        (look.grain ? kGrainTiles : 0) +
        (size.height > 0 && size.width > size.height ? reduced * size.width / size.height : reduced);
    const std::uint64_t frames = pixels * kFloatFrame * (look.keepsUnprocessed ? 2 : 1);
    const std::uint64_t fixed = kTransfers + effects;
    if (size.road == ImageRoad::editor) {
        // A raw file shows its quick half-size decode first; the full decode's processing (the raw
        // library's memory image and the picture written from it) lives beside that picture and
        // its film.
        const RawLayout raw{size.width, size.height, size.width, size.height, true, true};
        const std::uint64_t fullRawDecode =
            size.keepsSensorData ? rawProcessBytes(raw, {false, size.sampleBytes, 1}) : 0;
        return decoded + sensor + frames + pixels * kEditorPictures + fixed + kViewBuffers + fullRawDecode;
    }
    const std::uint64_t encoded = size.sampleBytes > 1 ? pixels * 3 : 0; // the 8-bit pixels beside 16-bit ones
    return decoded + sensor + frames + encoded + fixed;
}

std::uint64_t imageRoomLeft(const ImageRoomFigures& f) {
    const std::uint64_t peak = std::max(f.withoutImages, f.ownPeak) + f.reserved;
    const std::uint64_t toCome = peak > f.resident ? peak - f.resident : 0;
    return f.canHave > toCome ? f.canHave - toCome : 0;
}

ImageMemoryBudget& ImageMemoryBudget::process() {
    static ImageMemoryBudget budget(&memoryTheProcessCanHave, &residentBytes, kProcessPeakWithoutImages);
    return budget;
}

ImageMemoryBudget::ImageMemoryBudget(Figure canHave, Figure resident, std::uint64_t ownPeak)
    : canHave_(std::move(canHave)), resident_(std::move(resident)), ownPeak_(ownPeak) {}

void ImageMemoryBudget::setFigures(Figure canHave, Figure resident, std::uint64_t ownPeak) {
    const std::lock_guard guard(lock_);
    canHave_ = std::move(canHave);
    resident_ = std::move(resident);
    ownPeak_ = ownPeak;
}

void ImageMemoryBudget::setLongestWaitForRoom(std::chrono::steady_clock::duration longest) {
    const std::lock_guard guard(lock_);
    longestWait_ = longest;
}

std::uint64_t ImageMemoryBudget::leftLocked() const {
    return imageRoomLeft({canHave_(), resident_(), withoutImages_, ownPeak_, reserved_});
}

std::uint64_t ImageMemoryBudget::left() const {
    const std::lock_guard guard(lock_);
    return leftLocked();
}

std::uint64_t ImageMemoryBudget::reserved() const {
    const std::lock_guard guard(lock_);
    return reserved_;
}

void ImageMemoryBudget::resize(Reservation& held, std::uint64_t bytes) {
    if (held.budget_ != this) return;
    {
        const std::lock_guard guard(lock_);
        reserved_ = reserved_ - held.bytes_ + bytes;
        held.bytes_ = bytes;
    }
    roomMade_.notify_all();
}

std::expected<ImageMemoryBudget::Reservation, Error> ImageMemoryBudget::reserve(const ImageRoadSize& size,
                                                                               const std::string& what) {
    const std::uint64_t needed = imageRoadBytes(size);
    std::unique_lock guard(lock_);
    const auto whatIsLeft = [this] {
        if (reserved_ == 0) withoutImages_ = resident_();
        return leftLocked();
    };
    if (waitForRoom(guard, roomMade_, needed, reserved_, whatIsLeft, longestWait_) == RoomAnswer::refuse) {
        const std::uint64_t left = leftLocked();
        const std::string others =
            reserved_ > 0 ? fmt::format(" ({} are held by other open images)", gigabytes(reserved_)) : std::string();
        return std::unexpected(Error(
            error_code::not_supported_format,
            fmt::format("Not enough memory for this image: {} x {} pixels need {} {}, more than the {} this process "
                        "can still be given{}: {}",
                        size.width, size.height, gigabytes(needed), roadName(size.road), gigabytes(left), others, what)));
    }
    reserved_ += needed;
    return Reservation(this, needed);
}

std::optional<ImagePixels> fullImageSize(const std::string& path) {
    if (imageFileKind(path) == kRawFileKind) {
        RawProcessor raw(true);
        int width = 0, height = 0;
        if (raw.open(path) != 0 || !raw.openedSize(width, height) || width <= 0 || height <= 0) return std::nullopt;
        return ImagePixels{static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)};
    }
    const auto header = readImageHeader(path);
    if (!header) return std::nullopt;
    return ImagePixels{header->width, header->height};
}

std::optional<ImageRoadSize> imageRoadOf(const std::string& path, ImageRoad road, bool keeps16Bit,
                                         const RoadLook& look) {
    const std::optional<ImagePixels> size = fullImageSize(path);
    if (!size) return std::nullopt;
    const bool raw = imageFileKind(path) == kRawFileKind;
    return ImageRoadSize{size->width, size->height, keeps16Bit ? 2 : 1, road, raw, look};
}

std::expected<ImageMemoryBudget::Reservation, Error> reserveImageRoad(const std::string& path, ImageRoad road,
                                                                      bool keeps16Bit, const RoadLook& look) {
    const std::optional<ImageRoadSize> size = imageRoadOf(path, road, keeps16Bit, look);
    if (!size) return ImageMemoryBudget::Reservation();
    return ImageMemoryBudget::process().reserve(*size, path);
}

} // namespace lumivant
