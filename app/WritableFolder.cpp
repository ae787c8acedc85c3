/*
 * Tries the folder with a real file, made, written and closed, so a read-only mount or a full disk
 * shows as well as missing rights.
 */
#include "app/WritableFolder.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace lumivant {

namespace fs = std::filesystem;

namespace {

std::string systemReason(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

} // namespace

std::string writable_folder_refusal(const fs::path& folder) {
    std::error_code error;
    if (fs::exists(folder, error) && !fs::is_directory(folder, error)) {
        return "it is not a folder";
    }
    fs::create_directories(folder, error);
    if (error) {
        return "cannot make the folder: " + error.message();
    }
    const fs::path file = folder / (".lumivant-probe-" + std::to_string(::getpid()));
    // O_EXCL refuses an existing name, so the unlink below removes only this call's own file.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return systemReason("cannot create a file there", errno);
    }
    constexpr char text[] = "lumivant";
    std::string failure;
    // A short write sets no errno, so 5 of the 9 bytes is reported as ENOSPC.
    if (const ssize_t n = ::write(fd, text, sizeof text); n != static_cast<ssize_t>(sizeof text)) {
        failure = systemReason("cannot write a file there", n < 0 ? errno : ENOSPC);
    }
    // Some file systems report a failed write only at close; an earlier failure keeps its reason.
    if (::close(fd) != 0 && failure.empty()) {
        failure = systemReason("cannot write a file there", errno);
    }
    ::unlink(file.c_str());
    return failure;
}

} // namespace lumivant
