#pragma once
// Writing a whole file so that a failure never damages what was there: the bytes go to a new
// temporary file in the target's folder, are flushed to the disk and checked, and only then
// replace the target (or, when asked, take a name that no file has yet).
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
// place: renaming over it would replace the device.
WriteResult writeFileSafely(const std::string& path, std::string_view bytes, bool createNew);

} // namespace lumivant::presets
