#include "state/presets/SafeFileWrite.h"

#include "catalog/FsUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lumivant::presets {

namespace {

std::string errnoText() { return std::strerror(errno); }

// Writes everything and syncs it, so a full disk shows here and not after the rename.
bool writeAll(int fd, std::string_view bytes, std::string& reason) {
    if (!fsutil::writeWhole(fd, bytes)) {
        reason = errnoText();
        return false;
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

WriteSeams seams;

void after(WriteStep step) {
    if (seams.afterStep) seams.afterStep(step);
}

int linkFile(const char* from, const char* to) { return seams.link ? seams.link(from, to) : ::link(from, to); }

// File systems without hard links (FAT, exFAT, some network shares) refuse link() with these.
bool linksRefused(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS || error == EXDEV;
}

// A new temporary file beside the target, locked for as long as `fd` stays open. The lock is
// taken right after the file is made; a stale-file sweep may remove the name in between, so the
// name is checked to still lead to our file.
int createLockedTemporary(const std::string& path, std::string& temporary) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        temporary = folderOf(path) + "/." + nameOf(path) + ".XXXXXX";
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat opened {};
        struct stat named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
            ::stat(temporary.c_str(), &named) == 0 && opened.st_ino == named.st_ino && opened.st_dev == named.st_dev)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// Gives the written temporary file the new name without replacing any file that has it.
WriteResult publishAsNew(const std::string& temporary, const std::string& path) {
    if (linkFile(temporary.c_str(), path.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return {WriteOutcome::written, {}};
    }
    const int error = errno;
    if (error == EEXIST) {
        ::unlink(temporary.c_str());
        return {WriteOutcome::exists, {}};
    }
    if (!linksRefused(error)) {
        ::unlink(temporary.c_str());
        return {WriteOutcome::failed, std::strerror(error)};
    }
    // No hard links here: claim the name exclusively, then put the written file over the claim.
    const int claim = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (claim < 0) {
        const int claimError = errno;
        ::unlink(temporary.c_str());
        if (claimError == EEXIST) return {WriteOutcome::exists, {}};
        return {WriteOutcome::failed, std::strerror(claimError)};
    }
    ::close(claim);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(path.c_str()); // our own empty claim
        ::unlink(temporary.c_str());
        return {WriteOutcome::failed, std::strerror(renameError)};
    }
    return {WriteOutcome::written, {}};
}

bool isAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// ".<name><extension>.XXXXXX", the name not empty.
bool isTemporaryName(std::string_view name, std::string_view extension) {
    constexpr std::size_t suffix = 7; // ".XXXXXX"
    if (name.size() < 1 + 1 + extension.size() + suffix || name.front() != '.') return false;
    const std::string_view tail = name.substr(name.size() - suffix);
    if (tail.front() != '.' || !std::all_of(tail.begin() + 1, tail.end(), isAlphanumeric)) return false;
    return name.substr(0, name.size() - suffix).ends_with(extension);
}

} // namespace

void setWriteSeamsForTests(const WriteSeams& replacement) { seams = replacement; }

WriteResult writeFileSafely(const std::string& path, std::string_view bytes, bool createNew) {
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && createNew) return {WriteOutcome::exists, {}};
    if (exists && !S_ISREG(info.st_mode)) return writeInPlace(path, bytes);

    std::string temporary;
    const int fd = createLockedTemporary(path, temporary);
    if (fd < 0) return {WriteOutcome::notCreated, errnoText()};
    after(WriteStep::temporaryCreated);
    // The lock lives as long as one descriptor of the file stays open: `lock` keeps it until the
    // file has its name, while `fd` is closed (and its errors seen) before that.
    const int lock = ::dup(fd);
    // Readable like any other file the user saves (mkstemp makes it private).
    ::fchmod(fd, 0644);

    std::string reason;
    bool ok = writeAll(fd, bytes, reason);
    if (::close(fd) != 0 && ok) {
        reason = errnoText();
        ok = false;
    }
    WriteResult result{WriteOutcome::failed, reason};
    if (!ok) {
        ::unlink(temporary.c_str());
    } else {
        after(WriteStep::written);
        if (createNew) {
            result = publishAsNew(temporary, path);
        } else if (::rename(temporary.c_str(), path.c_str()) == 0) {
            result = {WriteOutcome::written, {}};
        } else {
            result.reason = errnoText();
            ::unlink(temporary.c_str());
        }
    }
    if (result.outcome == WriteOutcome::written) after(WriteStep::published);
    if (lock >= 0) ::close(lock);
    return result;
}

std::size_t removeStaleTemporaries(const std::string& folder, std::string_view extension) {
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return 0;
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(directory)) {
        if (isTemporaryName(entry->d_name, extension)) candidates.emplace_back(entry->d_name);
    }
    ::closedir(directory);

    std::size_t removed = 0;
    for (const std::string& name : candidates) {
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        // Only a regular file whose writer is gone: its lock ended with its process.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

} // namespace lumivant::presets
