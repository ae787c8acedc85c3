#pragma once
// How much a decoder may allocate for one image. The pixel limit alone lets a small file through
// whose pixels need gigabytes (20,000 × 20,000 RGBA samples of 16 bits are 3.2 GB), so the bytes
// a decode will hold are checked too, against what this process can still be given: the memory
// the system has available, or less under an address-space limit (setrlimit) or the limit of a
// control group the process is in. Decodes run at once (the renderer's quick and full ones,
// thumbnails, the export's images), so each reserves its bytes from one budget of the process
// and gives them back when it ends; what others hold is not offered again, and a decode that fits
// once they have ended waits for them.
//
//   auto held = DecodeBudget::process().reserve(width, height, width * height * 6, path);
//   if (!held) return std::unexpected(held.error());
//   ... decode ...                               // the reservation ends with `held`
#include "gpu/Error.h"
#include "imaging/ReservedBytes.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace lumivant {

// The most pixels a raster file may declare: 500 million. The largest single frames cameras
// write today are pixel-shift composites of about 400 MP (23,296 × 17,472); stitched panoramas
// of 50,000 × 10,000 also fit. Decoded as 16-bit BGR such an image takes 3 GB, and the film
// pipeline's float RGBA copies several times that, so a file claiming more (the 30,000 ×
// 30,000 of a few-hundred-byte decompression bomb is 900 MP) is refused unread.
inline constexpr std::uint64_t kMaxRasterPixels = 500'000'000;

// What the process can still be given: the least of the system's available memory
// (MemAvailable), the address space left under RLIMIT_AS, and what the control group of the
// process and each group above it (cgroup v2's memory.max and memory.high, or v1's memory
// hierarchy) allow beyond their use (less the inactive file pages the kernel reclaims first).
// The system's and the groups' figures are read at most once a second (kDecodeMemoryReadingAge);
// the address space left is read at every call.
std::uint64_t memoryTheProcessCanHave();

// How long memoryTheProcessCanHave keeps its reading of the system's and the groups' files. They
// change slowly next to the decodes asking (a strip of thumbnails asks hundreds of times a second,
// each reading costing a dozen files), and the budget counts its own decodes' bytes itself.
inline constexpr std::chrono::milliseconds kDecodeMemoryReadingAge{1000};

namespace decode_memory {
// MemAvailable of /proc/meminfo's text in bytes; no limit when it is missing.
std::uint64_t availableIn(std::string_view meminfo);
// The least that a group and its parents allow beyond their use: `procSelfCgroup` is the text of
// /proc/self/cgroup, `mounts` the folder holding the v2 hierarchy (v1's memory controller in
// its "memory" folder). No limit when no group sets one.
std::uint64_t controlGroupsLeft(std::string_view procSelfCgroup, const std::filesystem::path& mounts);

// Where memoryTheProcessCanHave reads the process's groups (controlGroupsLeft's two inputs).
struct ControlGroupFiles {
    std::filesystem::path procSelfCgroup = "/proc/self/cgroup";
    std::filesystem::path mounts = "/sys/fs/cgroup";
};
// The groups are read from `files` from the next call on (tests set a group of their own).
void setControlGroupFiles(ControlGroupFiles files);

// A figure read by `read` and kept for `maxAge` of the clock `now`, then read again. Thread-safe.
class RecentReading {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    RecentReading(std::function<std::uint64_t()> read, std::chrono::steady_clock::duration maxAge,
                  Clock now = &std::chrono::steady_clock::now);
    std::uint64_t operator()();
    // The next call reads again.
    void forget();

private:
    std::mutex lock_;
    std::function<std::uint64_t()> read_;
    std::chrono::steady_clock::duration maxAge_;
    Clock now_;
    std::optional<std::chrono::steady_clock::time_point> readAt_;
    std::uint64_t value_ = 0;
};
} // namespace decode_memory

class DecodeBudget {
public:
    using MemorySource = std::function<std::uint64_t()>;

    // The process's one budget, over memoryTheProcessCanHave.
    static DecodeBudget& process();

    explicit DecodeBudget(MemorySource canHave);

    // Bytes held by one decode, given back when it is destroyed.
    using Reservation = ReservedBytes<DecodeBudget>;

    // Bytes one more decode may hold now: half of what the process can have (the copies made after
    // decoding need room too), less what the decodes under way hold.
    std::uint64_t left() const;
    // Error 300 naming the size when the `width` × `height` pixels exceed kMaxRasterPixels or
    // `heldBytes` exceed left() even once the other decodes have given theirs back; while they hold
    // the room it needs, it waits for them (waitForRoom). `what` (a path) ends the message.
    std::expected<Reservation, Error> reserve(std::uint64_t width, std::uint64_t height, std::uint64_t heldBytes,
                                              const std::string& what);
    // The same for a decoder that must keep nothing with a destructor in its own frame (libjpeg
    // and libpng jump back over it): the reservation into `held`, or false with the refusal in `error`.
    bool reserveInto(Reservation& held, Error& error, std::uint64_t width, std::uint64_t height,
                     std::uint64_t heldBytes, const std::string& what);
    // What the process can have is read from `canHave` from now on (tests set a small memory).
    void setMemorySource(MemorySource canHave);
    // A decode waits at most `longest` for the others to make room (kLongestWaitForRoom).
    void setLongestWaitForRoom(std::chrono::steady_clock::duration longest);

private:
    friend Reservation;
    std::uint64_t leftLocked() const;

    mutable std::mutex lock_;
    std::condition_variable roomMade_;
    MemorySource canHave_;
    std::uint64_t reserved_ = 0;
    std::chrono::steady_clock::duration longestWait_ = kLongestWaitForRoom;
};

// DecodeBudget::process().left().
std::uint64_t decodeBudgetBytes();

// The pixel size a file's header declares, read by its codec before anything is decoded.
struct DeclaredSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// The limits of DecodeBudget::reserve, checked without holding anything (a file refused before
// it is opened for decoding).
Error checkDecodeSize(std::uint64_t width, std::uint64_t height, std::uint64_t heldBytes, const std::string& what);

// checkDecodeSize for a decode that holds every pixel once, `bytesPerPixel` bytes each.
Error checkDecodedBytes(std::uint64_t width, std::uint64_t height, std::uint64_t bytesPerPixel,
                        const std::string& what);

} // namespace lumivant
