/*
 * next() takes the largest of the clock, last_ + 1 and, when the counter can be locked, its number
 * + 1, and writes the result back before unlocking. The mutex orders threads sharing one object,
 * the lock the programs sharing the file. The descriptor opens with the first stamp that can open
 * it and stays open until destruction.
 */
#include "catalog/KeptWriteStamps.h"

#include "app/Log.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivant {

namespace {

std::uint64_t clockNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

int lockRetrying(int fd, int operation) {
    int result = 0;
    // A signal can interrupt the wait for the lock; only that case is tried again.
    while ((result = ::flock(fd, operation)) != 0 && errno == EINTR) {
    }
    return result;
}

// The number the counter holds as text; 0 when it holds none.
std::uint64_t readCounter(int fd) {
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    std::uint64_t value = 0;
    if (got > 0) {
        // An empty file, text not starting with a digit or a number beyond 64 bits leaves value at
        // 0.
        std::from_chars(text, text + got, value);
    }
    return value;
}

void writeCounter(int fd, std::uint64_t value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    const auto length = static_cast<std::size_t>(end - text);
    // Longer or as long as what it replaces (the numbers only grow): nothing of the old one stays.
    if (::pwrite(fd, text, length, 0) == static_cast<ssize_t>(length)) {
        (void)::ftruncate(fd, static_cast<off_t>(length));
    }
}

} // namespace

KeptWriteStamps::KeptWriteStamps(std::string folder) : path_(std::move(folder) + "/" + kWriteOrderFile) {}

KeptWriteStamps::~KeptWriteStamps() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool KeptWriteStamps::counterOpen() {
    if (fd_ >= 0) {
        return true;
    }
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat status {};
    std::string why;
    if (fd < 0) {
        why = std::strerror(errno);
    } else if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        why = "it is not the user's own file";
        ::close(fd);
    } else {
        fd_ = fd;
        return true;
    }
    // The open is tried again at each later stamp; told_ limits only the warning.
    if (!std::exchange(told_, true)) {
        log(levels::warning, "[CatalogManager]",
            "Kept changes ordered by the clock alone, the counter cannot be used:", path_, why);
    }
    return false;
}

std::uint64_t KeptWriteStamps::next() {
    const std::lock_guard lock(mutex_);
    // With last_ at 500 and the clock set back to 300 the stamp starts at 501; a counter holding
    // 700 then raises it to 701.
    std::uint64_t stamp = std::max(clockNow(), last_ + 1);
    if (counterOpen() && lockRetrying(fd_, LOCK_EX) == 0) {
        stamp = std::max(stamp, readCounter(fd_) + 1);
        writeCounter(fd_, stamp);
        lockRetrying(fd_, LOCK_UN);
    }
    last_ = stamp;
    return stamp;
}

} // namespace lumivant
