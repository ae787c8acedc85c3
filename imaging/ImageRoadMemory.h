#pragma once
// The memory an image takes on its whole road, reserved before its file is decoded. The decode
// budget (imaging/DecodeBudget.h) bounds a decoder's own buffers; the copies after it (the
// prepared image, the film's float textures and intermediates, the pictures shown or written)
// take many times the decoded bytes, and inside a memory group an allocation past the limit does
// not fail: the kernel kills the process. So what an image will need through decode, upload and
// film is reserved from one budget of the process before its decode starts and held while its
// pictures live (an open document, an export under way). An image that does not fit while others
// hold memory waits for them to give it back (a document left, an export written); one that does
// not fit with none held is refused with a message naming its size and the memory it needs.
//
//   auto held = reserveImageRoad(path, ImageRoad::editor, prefer16bit, look);
//   if (!held) refuse(held.error());          // a file whose header cannot be read reserves nothing
//   ... decode, film; `held` given back when it is destroyed ...
#include "gpu/Error.h"
#include "imaging/ReservedBytes.h"

#include <chrono>
#include <condition_variable>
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

// What of a look takes memory beyond the whole frame it films.
struct RoadLook {
    // The output blend mixes in the image that entered the film: the film cannot run in place, and
    // a second float frame lives beside the first.
    bool keepsUnprocessed = false;
    // Grain draws from noise tiles; bloom and halation work on the image reduced to a number of
    // rows, so their textures grow with the width-to-height ratio, not with the pixels.
    bool grain = false;
    bool bloom = false;
    bool halation = false;
};

// Every part of a look that takes memory: for a road whose look is not known.
inline constexpr RoadLook kHeaviestLook{true, true, true, true};

struct ImageRoadSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    int sampleBytes = 1; // of the decoded samples: 1, or 2 where 16 bits are kept
    ImageRoad road = ImageRoad::editor;
    // A camera raw file: the raw library keeps its sensor data (2 bytes a pixel) while the image
    // is open, for the next decode after a raw-settings change.
    bool keepsSensorData = false;
    RoadLook look = {};
};

// The bytes an image needs at the peak of its road beyond what the process holds at its own peak
// without one (kProcessPeakWithoutImages): a pure function of its size and look, following the
// buffers that live together at the road's peak (bench/session/RoadPeaksBench.cpp measures them as
// the usage of the process's memory group).
std::uint64_t imageRoadBytes(const ImageRoadSize& size);

// What the program's memory group reaches with no image at all: its libraries, the device's driver
// with its threads and compiled kernels, the catalog, the look's film cubes. The export reserves its
// image while it is still starting, with most of this yet to come, and a group charged past its
// limit kills the process rather than failing an allocation; so the budget counts what of this
// the process has not reached yet (imageRoomLeft). Measured by bench/session/RoadPeaksBench.cpp.
inline constexpr std::uint64_t kProcessPeakWithoutImages = 200'000'000;

// The figures one reservation is weighed against.
struct ImageRoomFigures {
    std::uint64_t canHave = 0;       // what the system and the process's groups can still give it
    std::uint64_t resident = 0;      // what the process holds now
    std::uint64_t withoutImages = 0; // what it held when its images began, none reserved
    std::uint64_t ownPeak = 0;       // what it reaches without images (kProcessPeakWithoutImages)
    std::uint64_t reserved = 0;      // what its images have reserved
};

// What one more image may take: what the process can still be given, less what it is still to
// take on its way to its peak. That peak is the reserved images on top of what the process holds
// without them, at least its own peak without images; what is resident is in use already, and so
// is not counted twice.
std::uint64_t imageRoomLeft(const ImageRoomFigures& figures);

class ImageMemoryBudget {
public:
    using Figure = std::function<std::uint64_t()>;

    // The process's one budget: what memoryTheProcessCanHave reports, residentBytes, and
    // kProcessPeakWithoutImages.
    static ImageMemoryBudget& process();

    // `canHave`: what the process can still be given now; `resident`: what it holds now;
    // `ownPeak`: what it reaches without images.
    ImageMemoryBudget(Figure canHave, Figure resident, std::uint64_t ownPeak = 0);

    // Bytes held for one image, given back when it is destroyed.
    using Reservation = ReservedBytes<ImageMemoryBudget>;

    // What one more image may take now (imageRoomLeft).
    std::uint64_t left() const;
    // Error 300 naming the size, the memory needed and the memory left when `size` does not fit
    // with no other image reserved; while others are, it waits for their memory (waitForRoom).
    // `what` (a path) ends the message.
    std::expected<Reservation, Error> reserve(const ImageRoadSize& size, const std::string& what);
    std::uint64_t reserved() const;
    // `held` made `bytes` large, neither waiting nor refused (an open image's look changed: its
    // film runs whatever it takes, and the images after it count with it); an empty one stays so.
    void resize(Reservation& held, std::uint64_t bytes);
    // The figures are read from these from now on, with `ownPeak` (tests set a small memory).
    void setFigures(Figure canHave, Figure resident, std::uint64_t ownPeak);
    // An image waits at most `longest` for the others to make room (kLongestWaitForRoom).
    void setLongestWaitForRoom(std::chrono::steady_clock::duration longest);

private:
    std::uint64_t leftLocked() const;

    friend Reservation;
    mutable std::mutex lock_;
    std::condition_variable roomMade_;
    Figure canHave_;
    Figure resident_;
    std::uint64_t ownPeak_;
    std::uint64_t reserved_ = 0;
    std::uint64_t withoutImages_ = 0; // resident bytes when the last reservation began with none held
    std::chrono::steady_clock::duration longestWait_ = kLongestWaitForRoom;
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

// The road of the file at `path` with its full-size image (fullImageSize); nothing when that size
// cannot be read.
std::optional<ImageRoadSize> imageRoadOf(const std::string& path, ImageRoad road, bool keeps16Bit,
                                         const RoadLook& look);

// The road's bytes of the file at `path` (imageRoadOf) reserved from the process's budget. A file
// whose size cannot be read reserves nothing (an empty reservation): its loader says why it cannot
// be decoded.
std::expected<ImageMemoryBudget::Reservation, Error> reserveImageRoad(const std::string& path, ImageRoad road,
                                                                      bool keeps16Bit, const RoadLook& look);

} // namespace lumivant
