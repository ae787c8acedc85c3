#include "app/Log.h"

#include "app/Paths.h"

#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace lumivant {

namespace {

constexpr std::uintmax_t kMaxContinuedLogSize = 102400;

// One mutex per line: file and console receive each line whole, in the same order.
std::mutex& lineMutex() {
    static std::mutex mutex;
    return mutex;
}

void writeLine(const std::string& prefix, const std::string& body) {
    // Opening may throw; it happens before the lock so a failed open leaves nothing held.
    std::ofstream& file = logFileStream();
    std::lock_guard lock(lineMutex());
    if (file.is_open()) {
        file << prefix << body << '\n';
        file.flush();
    }
    std::cout << prefix << body << '\n';
}

} // namespace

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
    std::error_code ec;
    const std::filesystem::path file(path);
    std::ios::openmode mode = std::ios::out | std::ios::app;
    if (std::filesystem::exists(file, ec)) {
        const std::uintmax_t size = std::filesystem::file_size(file, ec);
        if (!ec && size > kMaxContinuedLogSize) {
            mode = std::ios::out | std::ios::trunc;
        }
    }
    std::ofstream stream(file, mode);
    if (!stream.is_open()) {
        throw std::runtime_error("Failed to open log file");
    }
    return stream;
}

std::ofstream& logFileStream() {
    // A throwing initialiser leaves the static unconstructed: the next call opens again.
    static std::ofstream stream = openLogFile(paths::logFilePath());
    return stream;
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
