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
    // Opened without following a link and without blocking, and looked at first: a link at the
    // name would take the lines (and the size rule's truncation) to a file elsewhere, a FIFO would
    // hold the open (and the start) until a reader came, a device would take the lines.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    const int error = fd < 0 ? errno : 0;
    struct stat status {};
    const bool opened = fd >= 0 && ::fstat(fd, &status) == 0;
    const bool regular = opened && S_ISREG(status.st_mode);
    if (fd < 0 && error != ELOOP) {
        // A FIFO nobody reads refuses a non-blocking writer with ENXIO.
        throw failed(error == ENXIO ? "it is not a regular file" : std::strerror(error));
    }
    if (fd >= 0 && !regular) {
        ::close(fd);
        throw failed("it is not a regular file");
    }
    std::string setAside;
    if (error == ELOOP || status.st_uid != ::geteuid()) {
        // A link, or another user's file: theirs stays as it is, under another name, and the
        // log starts afresh in a file of this user's.
        if (fd >= 0) ::close(fd);
        setAside = path + ".set-aside-" + std::to_string(::getpid());
        if (::rename(path.c_str(), setAside.c_str()) != 0) {
            throw failed(std::string("it is not this user's own file, and it cannot be set aside: ") +
                         std::strerror(errno));
        }
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0) throw failed(std::strerror(errno));
        status = {};
    }
    // The size rule acts on the file just looked at, never through a name.
    if (static_cast<std::uintmax_t>(status.st_size) > kMaxContinuedLogSize && ::ftruncate(fd, 0) != 0) {
        const int truncateError = errno;
        ::close(fd);
        throw failed(std::strerror(truncateError));
    }
    // The stream opens the file just looked at, not whatever the name may meanwhile stand for.
    std::ofstream stream("/proc/self/fd/" + std::to_string(fd), std::ios::out | std::ios::app);
    ::close(fd);
    if (!stream.is_open()) {
        throw failed("it could not be opened again through /proc/self/fd");
    }
    if (!setAside.empty()) {
        const std::string line = logLinePrefix() + std::string(levels::warning) +
                                 " [App] The log file was a link or another user's file: set aside as " + setAside + " \n";
        stream << line << std::flush;
        std::cout << line;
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
