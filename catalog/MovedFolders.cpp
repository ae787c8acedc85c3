#include "catalog/MovedFolders.h"

#include <filesystem>
#include <unordered_map>

#include <sys/stat.h>

namespace lumivant {

namespace {
// Seconds from 1601-01-01 to 1970-01-01 (UTC): file times are kept as seconds since 1601.
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
} // namespace

FileTrace traceOf(const std::string& path) {
    FileTrace trace{std::filesystem::path(path).filename().string()};
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        trace.size = static_cast<std::int64_t>(status.st_size);
        trace.modifiedAt = static_cast<std::int64_t>(status.st_mtim.tv_sec) + kSecondsFrom1601To1970;
    }
    return trace;
}

MovedFolderMatch matchMovedFolder(const std::vector<FileTrace>& listed, const std::vector<RecordedFolder>& recorded) {
    std::unordered_map<std::string, const FileTrace*> byName;
    for (const FileTrace& file : listed) {
        byName.emplace(file.name, &file);
    }
    MovedFolderMatch match;
    for (const RecordedFolder& candidate : recorded) {
        if (candidate.stillThere) {
            continue; // a copy, or a folder of the same names elsewhere
        }
        std::size_t known = 0;
        std::size_t found = 0;
        bool differs = false;
        for (const FileTrace& file : candidate.files) {
            if (file.size == 0 || file.modifiedAt == 0) {
                continue;
            }
            ++known;
            if (const auto listedFile = byName.find(file.name); listedFile != byName.end()) {
                if (*listedFile->second == file) {
                    ++found;
                } else {
                    differs = true;
                }
            }
        }
        if (differs || found == 0 || found * 2 < known) {
            continue;
        }
        if (!match.folder.empty()) {
            return {{}, true};
        }
        match.folder = candidate.folder;
    }
    return match;
}

} // namespace lumivant
