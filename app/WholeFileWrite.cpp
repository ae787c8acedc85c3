#include "app/WholeFileWrite.h"

#include "catalog/FsUtil.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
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

// Writes the bytes and syncs them, so a full disk shows here and not after the rename. A device
// that cannot be synced (EINVAL, EROFS) counts as written.
bool writeSynced(int fd, std::string_view bytes, std::string& reason) {
    if (!fsutil::writeWhole(fd, bytes) || (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)) {
        reason = errnoText();
        return false;
    }
    return true;
}

// Makes a new name in the folder durable; a failure costs only durability.
void syncFolder(const fs::path& folder) {
    const int handle = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
}

fs::path temporaryFor(const fs::path& path) {
    static std::atomic<unsigned long> count{0};
    return path.parent_path() /
           fmt::format(".{}.tmp{}-{}", path.filename().string(), ::getpid(), count.fetch_add(1));
}

FileWriteResult writeInPlace(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return {FileWriteOutcome::notCreated, errnoText()};
    std::string reason;
    const bool whole = writeSynced(fd, bytes, reason);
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

LeftBehind writerTemporaries() { return {LeftKind::file, tmpSuffixOwner, kWriterTemporaryLifetime}; }

void setWriteSeamsForTests(const FileWriteSeams& replacement) { seams = replacement; }

FileWriteResult writeWholeFile(const fs::path& named, std::string_view bytes, ExistingFile existing) {
    struct stat info {};
    const bool exists = ::stat(named.c_str(), &info) == 0;
    // A link the person put at the name stays: the file it leads to is the one replaced.
    std::error_code error;
    const fs::path path = exists && fs::is_symlink(named, error) ? fs::canonical(named, error) : named;
    if (error) return {FileWriteOutcome::notCreated, error.message()};
    if (exists && existing == ExistingFile::keep) return {FileWriteOutcome::exists, {}};
    if (exists && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))) return writeInPlace(path, bytes);

    const fs::path folder = path.parent_path();
    removeLeftBehindOnce(folder.empty() ? fs::path(".") : folder, writerTemporaries());
    const fs::path temporary = temporaryFor(path);
    // O_EXCL | O_NOFOLLOW: a file or link at the name is never written through. One there bears
    // this process's id from an earlier process of that id: it goes, never what it leads to.
    const auto create = [&] {
        return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    };
    int fd = create();
    if (fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0) {
        fd = create();
    }
    if (fd < 0) return {FileWriteOutcome::notCreated, errnoText()};
    after(FileWriteStep::temporaryCreated);
    std::string reason;
    bool whole = writeSynced(fd, bytes, reason);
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
