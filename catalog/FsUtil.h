#pragma once
// Small file-system helpers over UTF-8 path strings, folders and volumes, shared by the browser,
// the folder tree, the loaders and the image writer. They keep no state and may be called from
// any thread.
#include <QtCore/qcontainerfwd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

class QFileInfo;
class QString;

namespace lumivant::fsutil {

// The text after the last "." of the whole path string, in lower case (ASCII only);
// empty when the string has no ".". A dot in a folder name counts as well, so
// "C:/my.photos/file" gives "photos/file".
inline std::string lowerExtension(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) {
        return {};
    }
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return ext;
}

// Whether a file or folder exists at the path; throws std::filesystem::filesystem_error
// when the file system reports anything other than absence.
inline bool exists(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
        throw std::filesystem::filesystem_error("exists", path, ec);
    }
    return std::filesystem::exists(status);
}

// Whether the path is a folder (links followed); false when it is missing or a file. Other
// failures are thrown like exists().
bool isDirectory(const std::filesystem::path& path);

// The path without its last element, separators kept: "/a/b.jpg" gives "/a", a root ("/") gives
// itself, a bare file name gives "".
std::string parentDirectory(const std::string& path);

// The last element: "/a/b.jpg" gives "b.jpg"; a path ending in a separator gives "".
std::string fileName(const std::string& path);

// The whole regular file at the path as bytes, read into one buffer of its size; nothing when it is
// not a regular file or cannot be read. A FIFO or a device in its place is never waited on.
std::optional<std::string> readWholeFile(const std::string& path);

// Writes every byte to the open descriptor, going on after an interrupted or partial write. False
// when a write fails (errno tells why; EIO where a write took nothing).
bool writeWhole(int fd, std::string_view bytes);

// Creates the folder with every missing parent unless something exists at the path. A refusal
// is ignored: the folder may still be missing afterwards.
void ensureDirectory(const std::string& path);

// A file or folder known by what a rename keeps: its device and inode, with a file's size and
// modification time (so that a number the file system gave again to a new file is not taken for
// the old one; a folder's change with its contents, so they stay 0). The catalog names an image by
// its path only: this is how an open image or the browsed folder is found again after a rename.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Of the regular file or folder at the path (links followed); nothing for anything else.
std::optional<FileIdentity> identityOf(const std::string& path);

// The path of the entry of `folder` with that identity; empty when none has it (or the folder
// cannot be read).
std::string findByIdentity(const std::string& folder, const FileIdentity& identity);

// The identities of the file at the path and of every folder above it, the file first and the
// root last; empty when the file has none.
std::vector<FileIdentity> identityChainOf(const std::string& path);

// Where a file is found again after it or folders above it were renamed or moved: its path now
// and each move that took it there, outermost first, as pairs of old and new path (the old one
// under the folders already moved), to move by what is kept under a path.
struct FollowedPath {
    std::string path; // empty: not found
    std::vector<std::pair<std::string, std::string>> moves;
};

// Where the file whose identityChainOf was `chain` at `path` is now: the path itself while a file
// is there; else found again from the nearest folder above it that is still where it was, walking
// down by identity: each folder (and the file) is looked for in the folder above it, a folder not
// there also a few levels below the folders above it (fsutil::kMoveSearch). Not found when a step
// is missing: deleted, or moved beyond that search.
FollowedPath followRenamed(const std::string& path, const std::vector<FileIdentity>& chain);

// How far a moved folder is looked for: below at most `ancestors` folders above its old place,
// `depth` levels deep on its own volume, listing at most `folders` folders in all (the file-system
// root is never searched): a bounded look, as it runs while the user waits.
struct MoveSearch {
    int ancestors = 2;
    int depth = 3;
    int folders = 500;
};
inline constexpr MoveSearch kMoveSearch{};

// The outermost folder above the path that is missing; empty while the path's folder is there.
std::string outermostMissingFolder(const std::string& path);

// The folder to show for a folder that may be gone: the path itself while it is a folder (or
// cannot be told gone: a refused look counts as there), else the nearest folder above it, the root
// at the last. "" for "".
std::string nearestExistingFolder(const std::string& path);

// The less-than of folder listings: the file names compared case-insensitively (Qt's folding).
bool compareDirNames(const QFileInfo& first, const QFileInfo& second);

// The absolute paths of the folder's subfolders (links to folders too; hidden ones, those whose
// name begins with ".", only when asked), ordered by compareDirNames. A missing or unreadable
// folder, or an empty path, gives an empty list.
QStringList listSubdirectoryPaths(const QString& folder, bool includeHidden);
std::vector<std::string> listSubdirectories(const std::string& folder, bool includeHidden);

// A mounted volume: its display name (label, else the root path) and its root path.
using Volume = std::pair<std::string, std::string>;

// A volume as the system reports it, before it is taken as a root of the folder tree.
struct MountedVolume {
    std::string rootPath;
    std::string displayName; // the label, or the root path when it has none; may be empty
    bool valid = true;
    bool ready = true;
};

// The usable volumes of `mounted`, in its order: valid, ready, with a root folder. The file-system
// root always comes first when no mount names it: a root that is not a mount point (a chroot, some
// containers) is still the way to every folder.
std::vector<Volume> usableVolumes(const std::vector<MountedVolume>& mounted);
// The usable volumes of the machine: usableVolumes of what the system reports mounted.
std::vector<Volume> listVolumes();

// The program that opens folders in the desktop's file manager.
inline constexpr const char* kFileManagerOpener = "xdg-open";

// Opens the folder in the file manager (a file path opens the folder that holds it). The folder
// travels as one file:// URL argument, never through a shell, so no name can read as an option.
// Returns at once; a failed start is ignored.
void revealInFileManager(const std::string& path);
// The same through another opener program (tests pass a recorder).
void revealInFileManager(const std::string& path, const std::string& program);

} // namespace lumivant::fsutil
