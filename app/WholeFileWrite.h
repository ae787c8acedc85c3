#pragma once
// The one way the program writes a whole file it keeps (presets, catalog blobs, kept catalog
// writes, profile caches, the driver's kernel record, program binaries, exported pictures): a
// failure or a kill at any step never leaves a reader a partial file, and what was there stays
// until the new bytes are on the disk. One durability rule for all of them:
//   1. the bytes go whole to a new hidden temporary beside the target, ".<name>.tmp<pid>-<n>"
//      (the name cut to fit the folder's longest name), made with O_EXCL | O_NOFOLLOW (a link or
//      file left at that name is never written through), with the permissions of the file it will
//      replace (a private file stays private) or the umask's for a new one;
//   2. the temporary is synced, so a full disk or an I/O error shows here and not after the rename;
//   3. it takes the target's name (renamed over it, or linked to a name no file has yet);
//   4. the folder is synced, so the new name survives a power loss.
// The temporaries of writers that were killed are swept by removeLeftBehind; each folder is swept
// of the writer's own (wholeFileTemporaries()) once per process at its first write, and readers of
// the program's folders sweep them (writerTemporaries()) when they list them.
//
// Links at the target's name: one of this user's own is the person's (a settings file kept
// elsewhere): it stays, and the file it leads to is written, or made when it is missing (a dangling
// link names where the person wants the file). One of another user's is never followed: it is
// replaced like any other entry that is no regular file, so nothing outside the folder is written.
//
//   if (const FileWriteResult written = writeWholeFile(path, bytes); !written) report(written.reason);
//   writeWholeFile(path, [&](int fd, std::string& why) { return encodeInto(fd, why); });
#include "app/StaleTemporaries.h"

#include <chrono>
#include <filesystem>
#include <functional>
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

// Writes the bytes as the whole file at `path`, by the rule above. A device at the target (such
// as /dev/full) is written in place: renaming over it would replace the device. Anything else
// there that is no regular file (a FIFO, which an open would wait on for ever) is replaced. With
// ExistingFile::keep the written file is linked to the new name; where the file
// system has no hard links, the name is first claimed with an exclusive create and the written
// file renamed over that claim, so another file is never replaced.
FileWriteResult writeWholeFile(const std::filesystem::path& path, std::string_view bytes,
                               ExistingFile existing = ExistingFile::replace);

// Writes the content into the open temporary, a descriptor at the start of an empty file (or the
// device written in place): true when all of it went in, else false with the reason. The
// descriptor stays the writer's (it syncs and closes it): a writer that needs a FILE* or a
// library's handle works on a dup() of it.
using FileContent = std::function<bool(int fd, std::string& reason)>;

// The same with the content streamed into the file: the same steps, the content's failure a
// FileWriteOutcome::failed with its reason.
FileWriteResult writeWholeFile(const std::filesystem::path& path, const FileContent& content,
                               ExistingFile existing = ExistingFile::replace);

// The temporaries writeWholeFile makes now, ".<name>.tmp<pid>-<n>": what it sweeps itself (a folder
// of the person's, an export's, may hold files of their own named "<x>.tmp<n>"). Left: a file of a
// process that has ended, or one unchanged for kWriterTemporaryLifetime (a write takes seconds at
// most; the process id may be another program's by now).
inline constexpr std::chrono::minutes kWriterTemporaryLifetime{10};
LeftBehind wholeFileTemporaries();
// Those and the writer's former "<name>.tmp<pid>", for the folders only the program writes.
LeftBehind writerTemporaries();

// Seams for the tests: the hard-link call, and a call after each step of a write.
enum class FileWriteStep { temporaryCreated, written, published };
struct FileWriteSeams {
    int (*link)(const char* from, const char* to) = nullptr; // nullptr: the system's link()
    void (*afterStep)(FileWriteStep step) = nullptr;
};
void setWriteSeamsForTests(const FileWriteSeams& seams);

} // namespace lumivant
