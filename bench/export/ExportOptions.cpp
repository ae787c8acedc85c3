/*
 * Turns the command line into ExportOptions and checks that a file can be opened for reading. One
 * left-to-right pass fills the options and collects the paths, which are counted and assigned only
 * after the loop, so options may stand before, between or after them. Errors leave as
 * ExportFailure with kBadInput; those of the command line also carry the usage text.
 */
#include "ExportOptions.h"

#include "ExportFailure.h"
#include "catalog/FsUtil.h"

#include <charconv>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivant::export_timing {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void badInput(const std::string& message) {
    throw ExportFailure(kBadInput, message + " (" + kUsage + ")");
}

int repeatCount(const std::string& text) {
    int count = 0;
    // from_chars skips no spaces and takes no plus sign. "3x" stops before the x, so end falls
    // short; "0" and "-2" parse but fail the lower bound; a number too large for int sets error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc{} || end != text.data() + text.size() || count < 1) {
        badInput("--repeat needs a whole number of at least 1, not '" + text + "'");
    }
    return count;
}

} // namespace

ExportOptions parseExportOptions(int argc, const char* const* argv) {
    ExportOptions options;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Steps i onto the next argument, so the loop does not see it again. It is taken whatever
        // it looks like: after --preset, even "--repeat" becomes the file name.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                badInput(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--preset") {
            options.preset = value();
        } else if (arg == "--repeat") {
            options.repeat = repeatCount(value());
        } else if (arg == "--host-borders") {
            options.hostBorders = true;
        } else if (arg == "--kernel-times") {
            options.kernelTimes = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg.starts_with("-") && arg != "-") {
            badInput("unknown option '" + arg + "'");
        } else {
            paths.push_back(arg);
        }
    }
    // Help is answered before the paths are counted, so it works alone; an unknown option anywhere
    // on the line still throws in the loop.
    if (options.help) {
        return options;
    }
    if (paths.size() != 2) {
        badInput("needs an input and an output file");
    }
    options.input = paths[0];
    options.output = paths[1];
    const std::string extension = fsutil::lowerExtension(options.output);
    if (extension != "jpg" && extension != "jpeg") {
        badInput(options.output + ": the output must be a .jpg file");
    }
    return options;
}

void requireReadableFile(const std::string& path, const std::string& what) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) {
        throw ExportFailure(kBadInput, path + ": " + what + " does not exist");
    }
    if (fs::is_directory(status)) {
        throw ExportFailure(kBadInput, path + ": " + what + " is a folder, not a file");
    }
    // Opened without blocking: a FIFO in the file's place would wait for a writer for good.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw ExportFailure(kBadInput, path + ": " + what + " cannot be read");
    }
    // The open descriptor is examined, not the path again, so the answer is about the very file
    // that was opened.
    struct stat opened {};
    const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    ::close(fd);
    if (!regular) {
        throw ExportFailure(kBadInput, path + ": " + what + " is not a regular file");
    }
}

} // namespace lumivant::export_timing
