#include "imaging/ImageRoadMemory.h"

#include "imaging/DecodeBudget.h"
#include "imaging/FileKinds.h"
#include "imaging/ImageHeader.h"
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

// Measured as the peak resident memory (VmHWM) beyond the process's own at 3, 12 and 24 MP, load
// 31-38 at 8 cores: the export (lumivant-export, default look and Cinema Night; JPEG, 16-bit TIFF,
// DNG) took 33.5-35.2 bytes a pixel at every depth; the editor's renderer (a 24 MP 8-bit TIFF, the
// film profile, an 800 x 600 view and the whole frame) 27.2, and the editing session dragging a
// slider over a 24 MP DNG with a 1080p view about 37.5, its kept sensor data included.
std::uint64_t imageRoadBytes(const ImageRoadSize& size) {
    const std::uint64_t pixels = size.width * size.height;
    const std::uint64_t decoded = pixels * 3 * static_cast<std::uint64_t>(size.sampleBytes);
    const std::uint64_t sensor = size.keepsSensorData ? pixels * 2 : 0;
    // The film's float images and intermediates on the device and the pictures made of them, a
    // pixel's bytes beyond the decoded samples.
    constexpr std::uint64_t kEditorFilm = 32; // the whole frame, the viewport's and the pictures shown
    constexpr std::uint64_t kExportFilm = 33; // the whole frame once and the picture written
    switch (size.road) {
    case ImageRoad::editor:
        // The decoded and the prepared image.
        return 2 * decoded + sensor + pixels * kEditorFilm;
    case ImageRoad::exportFile:
        return decoded + sensor + pixels * kExportFilm;
    }
    return decoded + sensor;
}

ImageMemoryBudget& ImageMemoryBudget::process() {
    static ImageMemoryBudget budget(&memoryTheProcessCanHave, &residentBytes);
    return budget;
}

ImageMemoryBudget::ImageMemoryBudget(Figure canHave, Figure resident)
    : canHave_(std::move(canHave)), resident_(std::move(resident)) {}

void ImageMemoryBudget::setFigures(Figure canHave, Figure resident) {
    const std::lock_guard guard(lock_);
    canHave_ = std::move(canHave);
    resident_ = std::move(resident);
}

std::uint64_t ImageMemoryBudget::leftLocked() const {
    // What the images hold is what the process holds beyond what it held without them.
    const std::uint64_t resident = resident_();
    const std::uint64_t taken = resident > withoutImages_ ? resident - withoutImages_ : 0;
    const std::uint64_t notYetTaken = reserved_ > taken ? reserved_ - taken : 0;
    const std::uint64_t canHave = canHave_();
    return canHave > notYetTaken ? canHave - notYetTaken : 0;
}

std::uint64_t ImageMemoryBudget::left() const {
    const std::lock_guard guard(lock_);
    return leftLocked();
}

std::uint64_t ImageMemoryBudget::reserved() const {
    const std::lock_guard guard(lock_);
    return reserved_;
}

std::expected<ImageMemoryBudget::Reservation, Error> ImageMemoryBudget::reserve(const ImageRoadSize& size,
                                                                               const std::string& what) {
    const std::uint64_t needed = imageRoadBytes(size);
    const std::lock_guard guard(lock_);
    if (reserved_ == 0) withoutImages_ = resident_();
    const std::uint64_t left = leftLocked();
    if (needed > left) {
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

std::expected<ImageMemoryBudget::Reservation, Error> reserveImageRoad(const std::string& path, ImageRoad road,
                                                                      bool keeps16Bit) {
    const std::optional<ImagePixels> size = fullImageSize(path);
    if (!size) return ImageMemoryBudget::Reservation();
    const bool raw = imageFileKind(path) == kRawFileKind;
    return ImageMemoryBudget::process().reserve({size->width, size->height, keeps16Bit ? 2 : 1, road, raw}, path);
}

} // namespace lumivant
