#include "app/Log.h"

#include "app/Paths.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivant {

namespace {

constexpr std::uintmax_t kMaxContinuedLogSize = 102400;

// One mutex per line: file and console receive each line whole, in the same order.
std::mutex& lineMutex() {
    static std::mutex mutex;
    return mutex;
}

// The log file, opened on first use; while it cannot be opened, every line tries again and the
// lines go to the standard error in its place. Called under the line mutex.
struct LogFile {
    std::ofstream stream;
    std::string failure; // why the last open failed; empty while the file is open
};

LogFile& logFile() {
    static LogFile file;
    return file;
}

std::ofstream& openedLogFile() {
    LogFile& file = logFile();
    if (file.stream.is_open()) {
        return file.stream;
    }
    try {
        file.stream = openLogFile(paths::logFilePath());
        file.failure.clear();
    } catch (const std::exception& e) {
        if (file.failure != e.what()) {
            file.failure = e.what();
            std::cerr << file.failure << "; the log goes to the standard error" << std::endl;
        }
    }
    return file.stream;
}

void writeLine(const std::string& prefix, const std::string& body) {
    std::lock_guard lock(lineMutex());
    std::ofstream& file = openedLogFile();
    if (file.is_open()) {
        file << prefix << body << '\n';
        file.flush();
        std::cout << prefix << body << '\n';
    } else {
        std::cerr << prefix << body << std::endl;
    }
}

} // namespace

void writeConsoleLine(std::string_view text) {
    std::lock_guard lock(lineMutex());
    std::cout << text << std::endl;
}

bool isLoggingEnabled() { return true; }

std::string logLinePrefix() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char time[16];
    std::strftime(time, sizeof time, "%H:%M", &local);
    std::ostringstream prefix;
    prefix << time << " {" << ::gettid() << "} ";
    return prefix.str();
}

std::ofstream openLogFile(const std::string& path) {
    const auto failed = [&path](const std::string& reason) {
        return std::runtime_error("Failed to open log file " + path + ": " + reason);
    };
    // Opened without blocking and looked at first: a FIFO in the file's place would hold the open
    // (and the start) until a reader came, a device would take the lines. Only a regular file is
    // written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        // A FIFO nobody reads refuses a non-blocking writer with ENXIO.
        const int error = errno; // "Not a directory" under a file, "Read-only file system" ...
        throw failed(error == ENXIO ? "it is not a regular file" : std::strerror(error));
    }
    struct stat status {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    const std::uintmax_t size = regular ? static_cast<std::uintmax_t>(status.st_size) : 0;
    if (!regular) {
        ::close(fd);
        throw failed("it is not a regular file");
    }
    const std::ios::openmode mode =
        size > kMaxContinuedLogSize ? std::ios::out | std::ios::trunc : std::ios::out | std::ios::app;
    // The stream opens the file just looked at, not whatever the name may meanwhile stand for.
    std::ofstream stream("/proc/self/fd/" + std::to_string(fd), mode);
    ::close(fd);
    if (!stream.is_open()) {
        stream.open(path, mode); // no /proc mounted
    }
    if (!stream.is_open()) {
        throw failed("it could not be opened");
    }
    return stream;
}

std::ofstream& logFileStream() {
    std::lock_guard lock(lineMutex());
    return openedLogFile();
}


void logBanner(std::string_view text) {
    if (!isLoggingEnabled()) {
        return;
    }
    std::string body(text);
    body += ' ';
    writeLine(logLinePrefix(), body);
}

namespace detail {
void appendLoggedText(std::ostringstream& out, std::string_view text) {
    if (text.size() <= kMaxLoggedTextBytes) {
        out << text;
        return;
    }
    // Back to the start of a UTF-8 character: continuation bytes are 10xxxxxx.
    std::size_t kept = kMaxLoggedTextBytes;
    while (kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0u) == 0x80u) {
        --kept;
    }
    out << text.substr(0, kept) << "... [" << (text.size() - kept) << " bytes left out]";
}

void writeLogLine(const std::string& body) { writeLine(logLinePrefix(), body); }
} // namespace detail

} // namespace lumivant
