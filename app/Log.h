#pragma once
// The program's diagnostic log: every line goes to "logs/lumivant.log" in the application-data
// folder (flushed per line) and to the standard output (without a file, see logFileStream). A line is
//   "%H:%M {<os thread id>} <level> <tag> <message> <value> ... "
// with each piece followed by one blank. Whole lines never interleave between threads. The
// message and each value are cut at kMaxLoggedTextBytes (a damaged file may hand over megabytes):
// the kept part ends on a character boundary and is followed by "... [<n> bytes left out]".
//
//   lumivant::log(lumivant::levels::info, "[App]", "Lumivant app constructing");
//   lumivant::log(lumivant::levels::error, "[Settings]", "Settings loading error", what);
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace lumivant {

namespace levels {
inline constexpr std::string_view info = "INFO";
inline constexpr std::string_view warning = "WARNING";
inline constexpr std::string_view error = "*ERROR*";
} // namespace levels

// Always true in this (beta) build; the "enable log" setting is stored but not consulted.
bool isLoggingEnabled();

// "HH:MM {tid} ": local time to the minute and the calling thread's OS id.
std::string logLinePrefix();

// Opens a log file by the size rule: a file of at most 102,400 bytes is appended to, a larger
// one is started from empty, a missing one is created. Only a regular file of this user's own is
// written, never through a link: a link at the name or another user's file there (the folder may
// be open to others) is renamed, as it is, to "<path>.set-aside-<pid>", and a new file is begun
// with a warning line naming it. Throws std::runtime_error
// "Failed to open log file <path>: <the system's reason>" when the stream does not open (a FIFO
// or a device at the name: "it is not a regular file").
std::ofstream openLogFile(const std::string& path);

// The process's log file stream on paths::logFilePath(), opened at first use; while it cannot be
// opened, lines go to the standard error (the failure told there once) and each line tries again.
std::ofstream& logFileStream();

// Writes the prefix and a bare text (no level, no tag).
void logBanner(std::string_view text);

// Writes a line to the console only (a timing line), under the log's lock: it never runs into a
// log line another thread writes.
void writeConsoleLine(std::string_view text);

// The most bytes of one message or value a line carries.
inline constexpr std::size_t kMaxLoggedTextBytes = 4096;

namespace detail {
// Appends the text, cut at kMaxLoggedTextBytes with the marker saying how much was left out.
void appendLoggedText(std::ostringstream& out, std::string_view text);

// Writes one line (prefix, then body, then a line end) to the file and the console under the
// log's one mutex.
void writeLogLine(const std::string& body);

template <typename T>
void appendLogValue(std::ostringstream& out, const T& value) {
    // Bytes as numbers: int8_t and uint8_t are integers here, not characters.
    if constexpr (std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char>) {
        out << static_cast<int>(value);
    } else if constexpr (std::is_arithmetic_v<T>) {
        out << value;
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        appendLoggedText(out, std::string_view(value));
    } else if constexpr (requires { value.toStdString(); }) {
        appendLoggedText(out, value.toStdString()); // QString and the like, as UTF-8
    } else if constexpr (requires { value.root_name(); value.string(); }) {
        appendLoggedText(out, value.string()); // std::filesystem::path, without the quotes of its operator<<
    } else {
        std::ostringstream text;
        text << value;
        appendLoggedText(out, text.view());
    }
    out << ' ';
}
} // namespace detail

template <typename... Values>
void log(std::string_view level, std::string_view tag, std::string_view message, const Values&... values) {
    if (!isLoggingEnabled()) {
        return;
    }
    std::ostringstream body;
    body << level << ' ' << tag << ' ';
    detail::appendLoggedText(body, message);
    body << ' ';
    (detail::appendLogValue(body, values), ...);
    detail::writeLogLine(body.str());
}

// A debugging line for the console only (the platform's debug output), never the log file: for
// lines as frequent as a view's every pan, which would push the log's useful lines out.
template <typename... Values>
void logToConsole(std::string_view tag, std::string_view message, const Values&... values) {
    std::ostringstream body;
    body << tag << ' ';
    detail::appendLoggedText(body, message);
    body << ' ';
    (detail::appendLogValue(body, values), ...);
    writeConsoleLine(body.str());
}

} // namespace lumivant
