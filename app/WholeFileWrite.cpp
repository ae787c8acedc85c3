#include "app/WholeFileWrite.h"

#include "catalog/FsUtil.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivant {

namespace fs = std::filesystem;

namespace {

FileWriteSeams seams;

void after(FileWriteStep step) {
    if (seams.afterStep) seams.afterStep(step);
}

int linkFile(const char* from, const char* to) { return seams.link ? seams.link(from, to) : ::link(from, to); }

std::string errnoText(int error = errno) { return std::strerror(error); }

// Syncs what was written, so a full disk shows here and not after the rename. A device that
// cannot be synced (EINVAL, EROFS) counts as written.
bool synced(int fd, std::string& reason) {
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        reason = errnoText();
        return false;
    }
    return true;
}

// The content written into the descriptor and synced.
bool writeSynced(int fd, const FileContent& content, std::string& reason) {
    if (!content(fd, reason)) {
        if (reason.empty()) reason = "the content could not be written";
        return false;
    }
    return synced(fd, reason);
}

// Makes a new name in the folder durable; a failure costs only durability.
void syncFolder(const fs::path& folder) {
    const int handle = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
}

// The longest name a folder entry may have (NAME_MAX on the file systems the program meets).
constexpr std::size_t kLongestName = 255;

fs::path temporaryFor(const fs::path& path) {
    static std::atomic<unsigned long> count{0};
    const std::string suffix = fmt::format(".tmp{}-{}", ::getpid(), count.fetch_add(1));
    // Appended, not "." + name: GCC 12 warns of an overlap it imagines in that operator's copy.
    std::string name(1, '.');
    name += path.filename().string();
    if (name.size() + suffix.size() > kLongestName) {
        // The start of a long name, cut before a UTF-8 continuation byte (10xxxxxx).
        std::size_t kept = kLongestName - suffix.size();
        while (kept > 1 && (static_cast<unsigned char>(name[kept]) & 0xC0u) == 0x80u) --kept;
        name.resize(kept);
    }
    return path.parent_path() / (name + suffix);
}

// Where the write goes for the name: through links of this user's own (dangling or not) to the
// name they lead to; a link of another user is not followed (it is replaced). Each link is read by
// a handle on the link itself, so the owner looked at is the owner of the link whose text is read.
// Empty, with the reason, for a loop of links.
fs::path followOwnLinks(const fs::path& named, std::string& reason) {
    constexpr int kMostLinks = 40; // the kernel's own limit (ELOOP)
    fs::path path = named;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        const int handle = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (handle < 0) return path; // nothing there yet, or a folder missing: the write says why
        struct stat about {};
        const bool ownLink = ::fstat(handle, &about) == 0 && S_ISLNK(about.st_mode) && about.st_uid == ::geteuid();
        char text[PATH_MAX];
        const ssize_t length = ownLink ? ::readlinkat(handle, "", text, sizeof text) : -1;
        ::close(handle);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) return path;
        const fs::path next(std::string(text, static_cast<std::size_t>(length)));
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    reason = errnoText(ELOOP);
    return {};
}

FileWriteResult writeInPlace(const fs::path& path, const FileContent& content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {FileWriteOutcome::notCreated, errnoText()};
    std::string reason;
    const bool whole = writeSynced(fd, content, reason);
    if (::close(fd) != 0 && whole) return {FileWriteOutcome::failed, errnoText()};
    return whole ? FileWriteResult{FileWriteOutcome::written, {}} : FileWriteResult{FileWriteOutcome::failed, reason};
}

// File systems without hard links (FAT, exFAT, some network shares) refuse link() with these.
bool linksRefused(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS || error == EXDEV;
}

// Gives the written temporary the new name without replacing any file that has it.
FileWriteResult publishAsNew(const fs::path& temporary, const fs::path& path) {
    if (linkFile(temporary.c_str(), path.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return {FileWriteOutcome::written, {}};
    }
    const int error = errno;
    if (error == EEXIST || !linksRefused(error)) {
        ::unlink(temporary.c_str());
        return error == EEXIST ? FileWriteResult{FileWriteOutcome::exists, {}} : FileWriteResult{FileWriteOutcome::failed, errnoText(error)};
    }
    // No hard links here: claim the name exclusively, then put the written file over the claim.
    const int claim = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (claim < 0) {
        const int claimError = errno;
        ::unlink(temporary.c_str());
        return claimError == EEXIST ? FileWriteResult{FileWriteOutcome::exists, {}}
                                    : FileWriteResult{FileWriteOutcome::failed, errnoText(claimError)};
    }
    ::close(claim);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(path.c_str()); // our own empty claim
        ::unlink(temporary.c_str());
        return {FileWriteOutcome::failed, errnoText(renameError)};
    }
    return {FileWriteOutcome::written, {}};
}

FileWriteResult publish(const fs::path& temporary, const fs::path& path, ExistingFile existing) {
    if (existing == ExistingFile::keep) return publishAsNew(temporary, path);
    if (::rename(temporary.c_str(), path.c_str()) == 0) return {FileWriteOutcome::written, {}};
    const std::string reason = errnoText();
    ::unlink(temporary.c_str());
    return {FileWriteOutcome::failed, reason};
}

} // namespace

LeftBehind wholeFileTemporaries() { return {LeftKind::file, hiddenTmpSuffixOwner, kWriterTemporaryLifetime}; }

LeftBehind writerTemporaries() { return {LeftKind::file, tmpSuffixOwner, kWriterTemporaryLifetime}; }

void setWriteSeamsForTests(const FileWriteSeams& replacement) { seams = replacement; }

FileWriteResult writeWholeFile(const fs::path& path, std::string_view bytes, ExistingFile existing) {
    return writeWholeFile(
        path,
        [bytes](int fd, std::string& reason) {
            if (fsutil::writeWhole(fd, bytes)) return true;
            reason = errnoText();
            return false;
        },
        existing);
}

FileWriteResult writeWholeFile(const fs::path& named, const FileContent& content, ExistingFile existing) {
    std::string reason;
    const fs::path path = followOwnLinks(named, reason);
    if (path.empty()) return {FileWriteOutcome::notCreated, reason};
    // lstat: a link still here is another user's, and is replaced, never followed.
    struct stat info {};
    const bool exists = ::lstat(path.c_str(), &info) == 0;
    if (exists && existing == ExistingFile::keep) return {FileWriteOutcome::exists, {}};
    if (exists && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))) return writeInPlace(path, content);
    // A replaced file's permissions go to its successor; until they are given, the temporary is the
    // owner's alone, so a private file is never readable by others, even half-written.
    const bool replacesFile = exists && S_ISREG(info.st_mode);
    const mode_t createdMode = replacesFile ? 0600 : 0644;

    const fs::path folder = path.parent_path();
    removeLeftBehindOnce(folder.empty() ? fs::path(".") : folder, wholeFileTemporaries());
    const fs::path temporary = temporaryFor(path);
    // O_EXCL | O_NOFOLLOW: a file or link at the name is never written through. One there bears
    // this process's id from an earlier process of that id: it goes, never what it leads to.
    const auto create = [&] {
        return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createdMode);
    };
    int fd = create();
    if (fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0) {
        fd = create();
    }
    if (fd < 0) return {FileWriteOutcome::notCreated, errnoText()};
    // The umask does not narrow a kept mode; a file system without modes keeps the owner-only one.
    if (replacesFile) ::fchmod(fd, info.st_mode & 0777);
    after(FileWriteStep::temporaryCreated);
    bool whole = writeSynced(fd, content, reason);
    if (::close(fd) != 0 && whole) {
        reason = errnoText();
        whole = false;
    }
    if (!whole) {
        ::unlink(temporary.c_str());
        return {FileWriteOutcome::failed, reason};
    }
    after(FileWriteStep::written);
    const FileWriteResult result = publish(temporary, path, existing);
    if (result) {
        syncFolder(folder);
        after(FileWriteStep::published);
    }
    return result;
}

} // namespace lumivant
