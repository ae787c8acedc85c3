#pragma once
// The one way the program writes a whole file it keeps (presets, catalog blobs, kept catalog
// writes, profile caches, the driver's kernel record, program binaries): a failure or a kill at
// any step never leaves a reader a partial file, and what was there stays until the new bytes
// are on the disk. One durability rule for all of them:
//   1. the bytes go whole to a new hidden temporary beside the target, ".<name>.tmp<pid>-<n>",
//      made with O_EXCL | O_NOFOLLOW (a link or file left at that name is never written through);
//   2. the temporary is synced, so a full disk or an I/O error shows here and not after the rename;
//   3. it takes the target's name (renamed over it, or linked to a name no file has yet);
//   4. the folder is synced, so the new name survives a power loss.
// The temporaries of writers that were killed are swept by removeLeftBehind with
// writerTemporaries(); each folder is swept once per process at its first write, and readers of a
// folder sweep it when they list it.
//
//   if (const FileWriteResult written = writeWholeFile(path, bytes); !written) report(written.reason);
#include "app/StaleTemporaries.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumivant {

// What a file already at the target's name meets.
enum class ExistingFile {
    replace, // the new bytes take its place
    keep,    // the write is refused (FileWriteOutcome::exists): a new name never replaces a file
};

enum class FileWriteOutcome {
    written,
    notCreated, // the temporary (or the target itself) could not be opened for writing
    exists,     // ExistingFile::keep and a file already has the name
    failed,     // writing, syncing, closing or renaming failed; `reason` tells why
};

struct FileWriteResult {
    FileWriteOutcome outcome = FileWriteOutcome::failed;
    std::string reason; // the system's words for a failure
    explicit operator bool() const { return outcome == FileWriteOutcome::written; }
};

// Writes the bytes as the whole file at `path`, by the rule above. A link at `path` stays, and the
// file it leads to is replaced (a settings file kept elsewhere stays there). A device at the target
// (such as /dev/full) is written in place: renaming over it would replace the device. Anything else
// there that is no regular file (a FIFO, which an open would wait on for ever) is replaced. With
// ExistingFile::keep the written file is linked to the new name; where the file
// system has no hard links, the name is first claimed with an exclusive create and the written
// file renamed over that claim, so another file is never replaced.
FileWriteResult writeWholeFile(const std::filesystem::path& path, std::string_view bytes,
                           ExistingFile existing = ExistingFile::replace);

// The temporaries writeWholeFile makes, for removeLeftBehind: a file of a process that has ended,
// or one unchanged for kWriterTemporaryLifetime (a write takes milliseconds; the process id may be
// another program's by now).
inline constexpr std::chrono::minutes kWriterTemporaryLifetime{10};
LeftBehind writerTemporaries();

// Seams for the tests: the hard-link call, and a call after each step of a write.
enum class FileWriteStep { temporaryCreated, written, published };
struct FileWriteSeams {
    int (*link)(const char* from, const char* to) = nullptr; // nullptr: the system's link()
    void (*afterStep)(FileWriteStep step) = nullptr;
};
void setWriteSeamsForTests(const FileWriteSeams& seams);

} // namespace lumivant
