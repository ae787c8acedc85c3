#include "state/presets/SafeFileWrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivant::presets {

namespace {

std::string errnoText() { return std::strerror(errno); }

// Writes everything and syncs it, so a full disk shows here and not after the rename.
bool writeAll(int fd, std::string_view bytes, std::string& reason) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            reason = errnoText();
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        reason = errnoText();
        return false;
    }
    return true;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

WriteResult writeInPlace(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return {WriteOutcome::notCreated, errnoText()};
    std::string reason;
    const bool ok = writeAll(fd, bytes, reason);
    if (::close(fd) != 0 && ok) return {WriteOutcome::failed, errnoText()};
    return ok ? WriteResult{WriteOutcome::written, {}} : WriteResult{WriteOutcome::failed, reason};
}

} // namespace

WriteResult writeFileSafely(const std::string& path, std::string_view bytes, bool createNew) {
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && createNew) return {WriteOutcome::exists, {}};
    if (exists && !S_ISREG(info.st_mode)) return writeInPlace(path, bytes);

    std::string temporary = folderOf(path) + "/." + nameOf(path) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return {WriteOutcome::notCreated, errnoText()};
    // Readable like any other file the user saves (mkstemp makes it private).
    ::fchmod(fd, 0644);

    std::string reason;
    bool ok = writeAll(fd, bytes, reason);
    if (::close(fd) != 0 && ok) {
        reason = errnoText();
        ok = false;
    }
    if (ok) {
        if (createNew) {
            // link() refuses an existing name: two saves never replace each other.
            if (::link(temporary.c_str(), path.c_str()) != 0) {
                const int error = errno;
                ::unlink(temporary.c_str());
                if (error == EEXIST) return {WriteOutcome::exists, {}};
                return {WriteOutcome::failed, std::strerror(error)};
            }
            ::unlink(temporary.c_str());
            return {WriteOutcome::written, {}};
        }
        if (::rename(temporary.c_str(), path.c_str()) == 0) return {WriteOutcome::written, {}};
        reason = errnoText();
    }
    ::unlink(temporary.c_str());
    return {WriteOutcome::failed, reason};
}

} // namespace lumivant::presets
