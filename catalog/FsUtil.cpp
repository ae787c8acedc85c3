/*
 * Wraps POSIX calls, std::filesystem and Qt for looking at files, folders and volumes; a file that
 * cannot be looked up comes back as an empty result, while isDirectory throws. Finding a renamed
 * file takes two calls at different times: identityChainOf records the identities from the file up
 * to the root while the path is good, and followRenamed later walks down that chain, with
 * findByIdentity for a rename in place and findFolderBelow for a folder moved elsewhere. Volumes
 * pass from listVolumes into usableVolumes, which filters and names any list given to it.
 */
#include "catalog/FsUtil.h"

#include "app/UserEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lumivant::fsutil {

// status() reports absence as an error too, so the two codes for absence are let through and only
// other failures, such as a refused permission, throw. A path that runs through a file, like
// "/a/b.jpg/c", gives not_a_directory and counts as absent.
bool isDirectory(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
        throw std::filesystem::filesystem_error("isDirectory", path, ec);
    }
    return std::filesystem::is_directory(status);
}

// The measured size only sets the first buffer; reading goes on until read() returns 0. Take a
// file measured at 10000 bytes that gains 500 meanwhile: the first 10000 fill the buffer, the next
// 500 arrive in `more` and are appended, and the read after that returns 0 and ends the loop.
std::optional<std::string> readWholeFile(const std::string& path) {
    // One buffer of the file's size, read straight into (a profile packet is megabytes: a stream
    // grown while copying would copy and fault its pages in several times over).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    // Asked of the open descriptor and not of the path, so the file tested is the file read even
    // if the name changes hands in between.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t filled = 0;
    for (;;) {
        // Once the measured size is read, a small read tells the end from a file grown meanwhile.
        char more[4096];
        const bool full = filled == bytes.size();
        // With the buffer full, a read into it would ask for 0 bytes and return 0, which looks
        // like the end of the file; hence the separate array.
        const ssize_t got = full ? ::read(fd, more, sizeof more) : ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        if (full) {
            bytes.append(more, static_cast<std::size_t>(got));
        }
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // A file cut short meanwhile ends with `filled` below the measured size; this drops the zero
    // bytes left over.
    bytes.resize(filled);
    return bytes;
}

bool writeWhole(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // What was taken is cut from the front of the view, so a retry starts at the first
        // unwritten byte: if 4 of 10 bytes are taken, the next call offers the last 6.
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // write() sets errno only when it returns -1; without this the caller would read a
            // value left by some earlier call.
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string parentDirectory(const std::string& path) {
    const std::filesystem::path split(path);
    // True for a root and for "" alike, and both come back unchanged. A loop that climbs with this
    // function must therefore stop when the parent equals the path, as nearestExistingFolder does.
    if (!split.has_relative_path()) {
        return path;
    }
    return split.parent_path().string();
}

std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

void ensureDirectory(const std::string& path) {
    std::error_code ec;
    // A check that fails also reads as "not there", so creation is tried then too. The error_code
    // overloads keep a refusal from throwing.
    if (!std::filesystem::exists(path, ec)) {
        std::filesystem::create_directories(path, ec);
    }
}

bool compareDirNames(const QFileInfo& first, const QFileInfo& second) {
    return QString::compare(first.fileName(), second.fileName(), Qt::CaseInsensitive) < 0;
}

QStringList listSubdirectoryPaths(const QString& folder, bool includeHidden) {
    if (folder.isEmpty()) {
        return {}; // QDir would list the working folder
    }
    QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot;
    if (includeHidden) {
        filters |= QDir::Hidden;
    }
    QFileInfoList entries = QDir(folder).entryInfoList(filters, QDir::NoSort);
    // Names that differ only in case compare as equal and std::sort is not stable, so "Photos" and
    // "photos" have no fixed order between them.
    std::sort(entries.begin(), entries.end(), compareDirNames);
    QStringList paths;
    paths.reserve(entries.size());
    for (const QFileInfo& entry : entries) {
        paths.push_back(entry.absoluteFilePath());
    }
    return paths;
}

std::vector<std::string> listSubdirectories(const std::string& folder, bool includeHidden) {
    const QStringList paths = listSubdirectoryPaths(QString::fromStdString(folder), includeHidden);
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths) {
        result.push_back(path.toStdString());
    }
    return result;
}

std::vector<Volume> usableVolumes(const std::vector<MountedVolume>& mounted) {
    const QString fileSystemRoot = QDir::rootPath();
    std::vector<Volume> volumes;
    bool rootListed = false;
    for (const MountedVolume& volume : mounted) {
        const QString root = QString::fromStdString(volume.rootPath);
        // Containers mount single files (/etc/hosts) as volumes: only folders can be browsed.
        if (!volume.valid || !volume.ready || root.isEmpty() || !QFileInfo(root).isDir()) {
            continue;
        }
        QString name = QString::fromStdString(volume.displayName);
        if (name.isEmpty()) {
            // The last element names the volume: "/media/card" gives "card". A root ending in a
            // separator has no last element and loses that separator instead, so "C:/" gives "C:".
            name = QFileInfo(root).fileName();
            if (name.isEmpty() || name == QStringLiteral(".")) {
                name = root.chopped(1);
            }
        }
        if (name.isEmpty()) {
            name = root; // "/" chopped is nothing
        }
        // Reached only by mounts that passed the filter: a file-system root reported as not ready
        // does not count as listed and is added below under its own path.
        rootListed = rootListed || root == fileSystemRoot;
        volumes.emplace_back(name.toStdString(), root.toStdString());
    }
    if (!rootListed) {
        volumes.insert(volumes.begin(), Volume{fileSystemRoot.toStdString(), fileSystemRoot.toStdString()});
    }
    return volumes;
}

std::vector<Volume> listVolumes() {
    std::vector<MountedVolume> mounted;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        mounted.push_back(MountedVolume{storage.rootPath().toStdString(), storage.displayName().toStdString(),
                                        storage.isValid(), storage.isReady()});
    }
    return usableVolumes(mounted);
}

void revealInFileManager(const std::string& path) { revealInFileManager(path, kFileManagerOpener); }

void revealInFileManager(const std::string& path, const std::string& program) {
    const QFileInfo target(QString::fromStdString(path));
    // A path that does not exist is no folder either, so the folder above it is opened.
    const QString folder = target.isDir() ? target.absoluteFilePath() : target.absolutePath();
    const QString url = QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
    QProcess opener;
    opener.setProgram(QString::fromStdString(program));
    opener.setArguments({url});
    opener.setProcessEnvironment(userEnvironment());
    // The detached opener outlives the local QProcess, whose destructor would kill a process begun
    // with start().
    opener.startDetached();
}

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat about {};
    if (::stat(path.c_str(), &about) != 0) {
        return std::nullopt;
    }
    if (S_ISDIR(about.st_mode)) {
        return FileIdentity{static_cast<std::uint64_t>(about.st_dev), static_cast<std::uint64_t>(about.st_ino), 0, 0};
    }
    if (!S_ISREG(about.st_mode)) {
        return std::nullopt;
    }
    // Seconds and nanoseconds become one count, 2 s and 5 ns giving 2000000005, so that two writes
    // within one second can still be told apart.
    return FileIdentity{static_cast<std::uint64_t>(about.st_dev), static_cast<std::uint64_t>(about.st_ino),
                        static_cast<std::int64_t>(about.st_size),
                        static_cast<std::int64_t>(about.st_mtim.tv_sec) * 1'000'000'000 + about.st_mtim.tv_nsec};
}

std::string findByIdentity(const std::string& folder, const FileIdentity& identity) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string candidate = it->path().string();
        // An entry without an identity gives an empty optional, which equals no identity. Of
        // several hard links to one file, the first one listed is returned.
        if (identityOf(candidate) == identity) {
            return candidate;
        }
    }
    return {};
}

std::vector<FileIdentity> identityChainOf(const std::string& path) {
    std::vector<FileIdentity> chain;
    for (std::filesystem::path at(path);; at = at.parent_path()) {
        const std::optional<FileIdentity> identity = identityOf(at.string());
        if (!identity) break;
        chain.push_back(*identity);
        // The root is its own parent, and the first element of a relative path has an empty one:
        // "a/b.jpg" gives two identities, those of b.jpg and a.
        if (at == at.parent_path() || at.parent_path().empty()) break;
    }
    return chain;
}

namespace {
// The folder with the identity below `top`, breadth first, within the search's depth and what is
// left of its count; links are not followed.
std::string findFolderBelow(const std::filesystem::path& top, const FileIdentity& identity, int depth, int& budget) {
    std::vector<std::filesystem::path> level{top};
    // Each round lists one level, so with a depth of 3 the match can be a child, a grandchild or a
    // great-grandchild of `top`.
    for (int d = 0; d < depth && !level.empty(); ++d) {
        std::vector<std::filesystem::path> next;
        for (const std::filesystem::path& folder : level) {
            // One unit is spent for each folder listed, not for each entry. The count is the
            // caller's, so several searches draw on the same allowance.
            if (budget-- <= 0) return {};
            std::error_code error;
            for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
                std::error_code kind;
                if (!it->is_directory(kind) || it->is_symlink(kind)) continue;
                const std::optional<FileIdentity> found = identityOf(it->path().string());
                if (found == identity) return it->path().string();
                // A move stays on its volume: other volumes mounted below are not searched.
                if (found && found->device == identity.device) next.push_back(it->path());
            }
        }
        level = std::move(next);
    }
    return {};
}
} // namespace

// Index 0 is the file and higher indexes lie further up. If "/p/a" became "/p/c", the path
// "/p/a/b/x.jpg" has "/p" as its nearest unchanged folder, at index 3. Index 2 is then found as
// "/p/c" and recorded as a move; indexes 1 and 0 match by their old names below it, which gives
// "/p/c/b/x.jpg".
FollowedPath followRenamed(const std::string& path, const std::vector<FileIdentity>& chain) {
    if (identityOf(path)) return {path, {}};
    // The path's elements from the file up, as long as the chain names them.
    std::vector<std::filesystem::path> levels;
    for (std::filesystem::path at(path); levels.size() < chain.size(); at = at.parent_path()) {
        levels.push_back(at);
        if (at == at.parent_path() || at.parent_path().empty()) break;
    }
    std::size_t kept = 1;
    while (kept < levels.size() && identityOf(levels[kept].string()) != chain[kept]) ++kept;
    if (kept == levels.size()) return {};
    FollowedPath followed;
    std::filesystem::path now = levels[kept];
    int budget = kMoveSearch.folders;
    for (std::size_t level = kept; level-- > 0;) {
        // The old name is tried first: a match costs one stat instead of a listing, and it records
        // no move.
        const std::filesystem::path sameName = now / levels[level].filename();
        if (identityOf(sameName.string()) == chain[level]) {
            now = sameName;
            continue;
        }
        std::string found = findByIdentity(now.string(), chain[level]);
        // A folder moved away: below the folders above it, nearest first.
        for (std::size_t above = level + 1; found.empty() && level > 0 && above < levels.size() &&
                                            above <= level + static_cast<std::size_t>(kMoveSearch.ancestors);
             ++above) {
            // The root holds every volume and the system's own trees: never searched whole.
            if (levels[above] == levels[above].parent_path() || identityOf(levels[above].string()) != chain[above]) {
                continue;
            }
            found = findFolderBelow(levels[above], chain[level], kMoveSearch.depth, budget);
        }
        if (found.empty()) return {};
        // `sameName` already lies under the earlier moves. With b renamed to d as well, the pairs
        // are "/p/a" to "/p/c", then "/p/c/b" to "/p/c/d", so they only work when applied in this
        // order.
        followed.moves.emplace_back(sameName.string(), found);
        now = found;
    }
    followed.path = now.string();
    return followed;
}

std::string outermostMissingFolder(const std::string& path) {
    std::string missing;
    for (std::filesystem::path at = std::filesystem::path(path).parent_path();
         !at.empty() && !identityOf(at.string()); at = at.parent_path()) {
        // Overwritten at each step up, so the last value is the outermost: with only "/p" there,
        // "/p/a/b/x.jpg" gives "/p/a".
        missing = at.string();
        if (at == at.parent_path()) break;
    }
    return missing;
}

std::string nearestExistingFolder(const std::string& path) {
    std::string candidate = path;
    while (!candidate.empty()) {
        std::error_code ec;
        const std::filesystem::file_status status = std::filesystem::status(candidate, ec);
        // Missing (ENOENT, ENOTDIR) or a file in the folder's place: gone; anything else stays.
        const bool gone = status.type() == std::filesystem::file_type::not_found ||
                          (std::filesystem::exists(status) && !std::filesystem::is_directory(status));
        const std::string parent = parentDirectory(candidate);
        // A root is its own parent and ends the climb even when it seems gone. A relative path
        // with no folder left climbs to "", which ends the loop.
        if (!gone || parent == candidate) {
            return candidate;
        }
        candidate = parent;
    }
    return candidate;
}

} // namespace lumivant::fsutil
