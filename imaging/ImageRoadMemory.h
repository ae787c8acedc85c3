#pragma once
// The memory an image takes on its whole road, reserved before its file is decoded. The decode
// budget (imaging/DecodeBudget.h) bounds a decoder's own buffers; the copies after it (the
// prepared image, the film's float textures and intermediates, the pictures shown or written)
// take many times the decoded bytes, and inside a memory group an allocation past the limit does
// not fail: the kernel kills the process. So what an image will need through decode, upload and
// film is reserved from one budget of the process before its decode starts and held while its
// pictures live (an open document, an export under way); an image that does not fit is refused
// with a message naming its size and the memory it needs.
//
//   auto held = reserveImageRoad(path, ImageRoad::editor, prefer16bit);
//   if (!held) refuse(held.error());          // a file whose header cannot be read reserves nothing
//   ... decode, film; `held` given back when it is destroyed ...
#include "gpu/Error.h"
#include "imaging/ReservedBytes.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace lumivant {

enum class ImageRoad {
    editor,     // decoded, prepared, filmed by viewport and whole frame, shown
    exportFile, // decoded, filmed once at full size, written
};

struct ImageRoadSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    int sampleBytes = 1; // of the decoded samples: 1, or 2 where 16 bits are kept
    ImageRoad road = ImageRoad::editor;
    // A camera raw file: the raw library keeps its sensor data (2 bytes a pixel) while the image
    // is open, for the next decode after a raw-settings change.
    bool keepsSensorData = false;
};

// The bytes an image needs at the peak of its road beyond what the process held before (a pure
// function of its size).
std::uint64_t imageRoadBytes(const ImageRoadSize& size);

class ImageMemoryBudget {
public:
    using Figure = std::function<std::uint64_t()>;

    // The process's one budget: what memoryTheProcessCanHave reports, and residentBytes.
    static ImageMemoryBudget& process();

    // `canHave`: what the process can still be given now; `resident`: what it holds now.
    ImageMemoryBudget(Figure canHave, Figure resident);

    // Bytes held for one image, given back when it is destroyed.
    using Reservation = ReservedBytes<ImageMemoryBudget>;

    // What one more image may take now: what the process can still be given, less what the
    // images reserved will take beyond what the process has grown since it held none (what is
    // resident is in the process's use already, and so not counted twice).
    std::uint64_t left() const;
    // Error 300 naming the size, the memory needed and the memory left when `size` does not fit;
    // `what` (a path) ends the message.
    std::expected<Reservation, Error> reserve(const ImageRoadSize& size, const std::string& what);
    std::uint64_t reserved() const;
    // The figures are read from these from now on (tests set a small memory).
    void setFigures(Figure canHave, Figure resident);

private:
    std::uint64_t leftLocked() const;

    friend Reservation;
    mutable std::mutex lock_;
    Figure canHave_;
    Figure resident_;
    std::uint64_t reserved_ = 0;
    std::uint64_t withoutImages_ = 0; // resident bytes when the last reservation began with none held
};

// What this process holds resident (/proc/self/statm), in bytes.
std::uint64_t residentBytes();

struct ImagePixels {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// The full-size image of the file at `path` as its loader decodes it: a camera raw file's as the
// raw library states it once the file is open, before any sensor data is read (the first image of
// a TIFF-based raw file is often a small preview, and many raw formats are no TIFF at all); any
// other file's from its header (readImageHeader). Nothing when neither can be read.
std::optional<ImagePixels> fullImageSize(const std::string& path);

// The road's bytes of the file at `path`, reserved from the process's budget for its full-size
// image (fullImageSize). A file whose size cannot be read reserves nothing (an empty
// reservation): its loader says why it cannot be decoded.
std::expected<ImageMemoryBudget::Reservation, Error> reserveImageRoad(const std::string& path, ImageRoad road,
                                                                      bool keeps16Bit);

} // namespace lumivant
