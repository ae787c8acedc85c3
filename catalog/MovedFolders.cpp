#include "catalog/MovedFolders.h"

#include <cerrno>
#include <filesystem>
#include <unordered_map>

#include <sys/stat.h>

namespace lumivant {

namespace {
// Seconds from 1601-01-01 to 1970-01-01 (UTC): file times are kept as seconds since 1601.
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;

bool sameBytes(const FileTrace& a, const FileTrace& b) { return a.size == b.size && a.modifiedAt == b.modifiedAt; }
bool samePlace(const FileTrace& a, const FileTrace& b) { return a.device == b.device && a.inode == b.inode; }
} // namespace

FileTrace traceOf(const std::string& path) {
    FileTrace trace{std::filesystem::path(path).filename().string()};
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        trace.size = static_cast<std::int64_t>(status.st_size);
        trace.modifiedAt = static_cast<std::int64_t>(status.st_mtim.tv_sec) + kSecondsFrom1601To1970;
        trace.device = static_cast<std::uint64_t>(status.st_dev);
        trace.inode = static_cast<std::uint64_t>(status.st_ino);
    }
    return trace;
}

FolderPlace placeOf(const std::string& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return {};
    }
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

FolderPresence presenceOf(const std::string& folder, std::uint64_t listedDevice) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR)) {
        return FolderPresence::there;
    }
    // The nearest folder above it that is there tells which disk the gone folder's place is on:
    // the mount point of a disk that is away lies on the disk above it.
    for (std::filesystem::path above = std::filesystem::path(folder).parent_path(); !above.empty();
         above = above.parent_path()) {
        if (::stat(above.c_str(), &status) == 0) {
            return static_cast<std::uint64_t>(status.st_dev) == listedDevice ? FolderPresence::goneOnThisDisk
                                                                              : FolderPresence::goneOnOtherDisk;
        }
        if (above == above.parent_path()) break;
    }
    return FolderPresence::goneOnOtherDisk;
}

MovedFolderMatch matchMovedFolder(const std::vector<FileTrace>& listed, const std::vector<RecordedFolder>& recorded,
                                  FolderPlace listedPlace) {
    std::unordered_map<std::string, const FileTrace*> byName;
    for (const FileTrace& file : listed) {
        byName.emplace(file.name, &file);
    }
    MovedFolderMatch match;
    for (const RecordedFolder& candidate : recorded) {
        if (candidate.presence == FolderPresence::there) {
            continue; // a copy, or a folder of the same names elsewhere
        }
        std::size_t placed = 0; // recorded with a place, and telling
        std::size_t same = 0;   // of those, found as the same file
        std::size_t known = 0;  // recorded with a size and time
        std::size_t alike = 0;  // of those, found with the same size and time
        int own = 0;            // found at their place, rewritten or not
        std::unordered_map<std::uint64_t, int> devices;
        std::size_t named = 0;  // found under their names
        for (const FileTrace& file : candidate.files) {
            const auto found = byName.find(file.name);
            const FileTrace* now = found != byName.end() ? found->second : nullptr;
            named += now != nullptr ? 1 : 0;
            if (file.hasPlace()) {
                ++devices[file.device];
                own += now != nullptr && samePlace(*now, file) ? 1 : 0;
                if (now == nullptr || !samePlace(*now, file)) {
                    ++placed;
                } else if (sameBytes(*now, file)) {
                    ++placed;
                    ++same;
                } // else rewritten in place since it was met: it tells nothing
            }
            if (file.size != 0 && file.modifiedAt != 0) {
                ++known;
                alike += now != nullptr && sameBytes(*now, file) ? 1 : 0;
            }
        }
        const bool certain = candidate.presence == FolderPresence::goneOnThisDisk && same * 2 > placed;
        const bool atItsPlace = candidate.presence == FolderPresence::goneOnThisDisk && candidate.place.known() &&
                                candidate.place == listedPlace && named * 2 > candidate.files.size();
        const bool looksAlike = (alike > 0 && alike * 2 >= known) || atItsPlace;
        if (!certain && !looksAlike) {
            continue;
        }
        if (!match.folder.empty()) {
            return {{}, false, true, 0, 0};
        }
        match = {candidate.folder, certain, false, own, 0};
        int most = 0;
        for (const auto& [device, files] : devices) {
            if (files > most || (files == most && device < match.recordedDevice)) {
                most = files;
                match.recordedDevice = device;
            }
        }
    }
    return match;
}

} // namespace lumivant
