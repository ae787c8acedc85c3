#pragma once
// A folder renamed or moved while the program did not watch it (it was closed, or showed another
// folder) is known again by the files in it. The catalog keeps of each file its name, size, last
// write time and place on its disk (device and inode numbers, which a rename or a move within a
// disk keeps and a copy never has), as last met, of every file listed; and of each folder listed
// its own place. A folder listed now is:
// - the gone folder itself, followed on its own (CatalogRepository::movePath), when most of the
//   gone folder's files are found in it as the same files on the same disk;
// - like a gone folder, to be asked about, when its files only look like the gone folder's (the
//   same names, sizes and times: a copy, a move to another disk, a disk that is away), or when it
//   is at the gone folder's place with most of its names but files all written anew since; the
//   answer "carry" copies the work (CatalogRepository::carryWork); the question is FolderQuestion.h's;
// - neither. A folder still at its path is never taken for another, and a listed folder that two
//   gone folders would do takes neither.
//
//   const MovedFolderMatch match = matchMovedFolder(tracesOf(listedPaths), recordedFolders);
//   if (match.certain) catalog.movePath(match.folder, listedFolder);
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumivant {

// A file as the catalog records it: its name, size in bytes, last write time in whole seconds
// since 1601-01-01 UTC (0 and 0 when it could not be read), and its device and inode numbers (0
// and 0 when not known: recorded by an older catalog, or unreadable).
struct FileTrace {
    std::string name;
    std::int64_t size = 0;
    std::int64_t modifiedAt = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileTrace&) const = default;
    bool hasPlace() const { return device != 0 || inode != 0; }
};

// The trace of the file at the path as it is now.
FileTrace traceOf(const std::string& path);

// Where a folder the catalog holds entries in stands now, seen from a folder listed now.
enum class FolderPresence {
    there,            // at its path, or it cannot be told gone: never taken for another
    goneOnThisDisk,   // gone from its path, and what is left above it is on the listed folder's disk
    goneOnOtherDisk,  // gone, and what is left above it is on another disk (or its disk is away)
};

// Of the folder at the path, seen from a folder on `listedDevice`: reads the disk.
FolderPresence presenceOf(const std::string& folder, std::uint64_t listedDevice);

// A folder's own place on its disk (device and inode numbers), which a rename or a move within
// the disk keeps; 0 and 0 when not known.
struct FolderPlace {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FolderPlace&) const = default;
    bool known() const { return device != 0 || inode != 0; }
};

// The place of the folder at the path as it is now; unknown when it cannot be read.
FolderPlace placeOf(const std::string& folder);

// A folder the catalog holds entries in, with the traces it recorded of the files directly in it,
// and its own place as last listed.
struct RecordedFolder {
    std::string folder;
    FolderPresence presence = FolderPresence::there;
    std::vector<FileTrace> files;
    FolderPlace place;
};

struct MovedFolderMatch {
    std::string folder;     // the recorded folder the listed one is, or looks like; empty: none
    bool certain = false;   // its own files: followed without a question
    bool ambiguous = false; // more than one gone folder would do: none is taken
    // Of the folder found: how many listed files are its own (found under their names at the same
    // place), and the disk most of its files were recorded on (0: none recorded with a place).
    int ownFiles = 0;
    std::uint64_t recordedDevice = 0;
};

// Which gone folder the listed files (the traces of a folder listed now) are, or look like.
// - The same folder, certain: gone on the listed folder's disk, and of its files recorded with a
//   place, more than half are found under their names at the same place with the same size and
//   time. A file found at its place rewritten since (by another program, in place) counts neither
//   way; one found elsewhere (a copy, or replaced through a new file) or not found counts against.
// - Alike: at least half of its files recorded with a size and time (one at the least) are found
//   under their names with the same size and time.
// - Alike too: gone on the listed folder's disk, recorded at the place the listed folder has now
//   (`listedPlace`), and more than half of its files found under their names, however written
//   since: the folder itself renamed with every file saved anew (as metadata tools save, through
//   a new file) is asked about, not taken, as a folder deleted whose place came to a new folder
//   of the same names would be.
// Folders still there are never taken; two gone folders that would do give none (ambiguous).
MovedFolderMatch matchMovedFolder(const std::vector<FileTrace>& listed, const std::vector<RecordedFolder>& recorded,
                                  FolderPlace listedPlace = {});

} // namespace lumivant
