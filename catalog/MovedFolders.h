#pragma once
// A folder renamed or moved while the program did not watch it (it was closed, or showed another
// folder) is known again by the files in it: the catalog records each file's name, size and last
// write time when it first meets it, and a folder whose recorded files are found, alike, in a
// folder listed now is taken for it. What the catalog keeps under the old path then follows
// (CatalogRepository::movePath). Never two folders that merely share file names: the old folder
// must be gone from its path, its files must match by size and time as well, and a listed folder
// that two gone folders match takes neither.
//
//   const MovedFolderMatch match = matchMovedFolder(tracesOf(listedPaths), recordedFolders);
//   if (!match.folder.empty()) catalog.movePath(match.folder, listedFolder);
#include <cstdint>
#include <string>
#include <vector>

namespace lumivant {

// A file as the catalog records it: its name, size in bytes and last write time in whole seconds
// since 1601-01-01 UTC; 0 and 0 when it could not be read.
struct FileTrace {
    std::string name;
    std::int64_t size = 0;
    std::int64_t modifiedAt = 0;
    bool operator==(const FileTrace&) const = default;
};

// The trace of the file at the path, as the catalog records it when it first meets the file.
FileTrace traceOf(const std::string& path);

// A folder the catalog holds entries in, with the traces it recorded of the files directly in it,
// and whether a folder is still at that path.
struct RecordedFolder {
    std::string folder;
    bool stillThere = false;
    std::vector<FileTrace> files;
};

struct MovedFolderMatch {
    std::string folder;     // the recorded folder the listed one was; empty: none
    bool ambiguous = false; // more than one would do: none is taken
};

// Which of the recorded folders the listed files (the traces of a folder listed now) were in
// before it was renamed or moved. A recorded folder qualifies when it is gone from its path, none
// of its recorded files differs in size or time from the listed file of the same name, and at
// least half of them (one at the least) are among the listed files. Files recorded without a
// size or time count neither way.
MovedFolderMatch matchMovedFolder(const std::vector<FileTrace>& listed, const std::vector<RecordedFolder>& recorded);

} // namespace lumivant
