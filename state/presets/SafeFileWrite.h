#pragma once
// Writing a whole file so that a failure never damages what was there: the bytes go to a new
// temporary file in the target's folder (".<name>.XXXXXX"), are flushed to the disk and checked,
// and only then replace the target (or, when asked, take a name that no file has yet). The
// writer holds a lock on its temporary file until it is done, so the temporary files of writers
// that were killed can be told from those of writers still at work, and removed.
#include <cstddef>
#include <string>
#include <string_view>

namespace lumivant::presets {

enum class WriteOutcome {
    written,
    notCreated, // the temporary (or the target itself) could not be opened for writing
    exists,     // createNew and a file already has the name
    failed,     // writing, flushing, closing or renaming failed; `reason` tells why
};

struct WriteResult {
    WriteOutcome outcome = WriteOutcome::failed;
    std::string reason;
};

// A target that exists and is not a regular file (a device such as /dev/full) is written in
// place: renaming over it would replace the device. createNew links the written file to the new
// name; where the file system has no hard links, it first claims the name with an exclusive
// create and renames the written file over its own claim, so another file is never replaced.
WriteResult writeFileSafely(const std::string& path, std::string_view bytes, bool createNew);

// Removes the temporary files that writes of "*<extension>" files into the folder left behind
// when their process died: names of the writer's own pattern whose lock nobody holds. Other
// files, and the temporaries of writers still at work, are left alone. Returns how many went.
std::size_t removeStaleTemporaries(const std::string& folder, std::string_view extension);

// Seams for the tests: the hard-link call, and a call after each step of a write.
enum class WriteStep { temporaryCreated, written, published };
struct WriteSeams {
    int (*link)(const char* from, const char* to) = nullptr; // nullptr: the system's link()
    void (*afterStep)(WriteStep step) = nullptr;
};
void setWriteSeamsForTests(const WriteSeams& seams);

} // namespace lumivant::presets
