#pragma once
// When a kept catalog write was made, as one number that orders the writes of every program on the
// catalog: the next start stores the writes of all the files kept at exits merged by it, so that of
// two programs' changes of one image the later one is what stays, whatever the files are called and
// however close together the programs left. A counter file beside the catalog, read and raised under
// its lock, makes the numbers rise across the programs even when the clock is set back; the clock
// (nanoseconds since 1970) carries them past a counter lost or cut short, and gives them alone where
// the counter cannot be used (then a line says so, once).
//
//   KeptWriteStamps stamps(catalogFolder);
//   const std::uint64_t made = stamps.next(); // above every number taken before, here or elsewhere
#include <cstdint>
#include <mutex>
#include <string>

namespace lumivant {

// The counter file's name in the catalog folder.
inline constexpr const char* kWriteOrderFile = "write-order";

class KeptWriteStamps {
public:
    explicit KeptWriteStamps(std::string folder);
    ~KeptWriteStamps();
    KeptWriteStamps(const KeptWriteStamps&) = delete;
    KeptWriteStamps& operator=(const KeptWriteStamps&) = delete;

    // A number above every one this object gave and every one the counter holds, at least the
    // clock's now; stored in the counter. Any thread.
    std::uint64_t next();

private:
    // With mutex_ held: the counter open (opened now when it can be): the user's own regular file,
    // never one reached through a link.
    bool counterOpen();

    const std::string path_;
    std::mutex mutex_;
    int fd_ = -1;
    bool told_ = false;
    std::uint64_t last_ = 0;
};

} // namespace lumivant
