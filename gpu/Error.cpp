/*
 * Supplies the library's error codes with their texts and the error value that carries them, along
 * with small helpers for files, time and names. A bare number becomes a std::error_code of one
 * shared category, which provides the text when an error has no message of its own.
 */
#include "gpu/Error.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace lumivant {

const char* ErrorCategory::name() const noexcept {
    return "Lumivant";
}

std::string ErrorCategory::message(int value) const {
    switch (value) {
    case error_code::ok:
        return "OK";
    case error_code::not_supported_format:
        return "Not supported format";
    default:
        return "Unknown error";
    }
}

bool ErrorCategory::equivalent(const std::error_code& code, int condition) const noexcept {
    return code.value() == condition;
}

const ErrorCategory& ErrorCategory::instance() {
    // std::error_code compares categories by address, so all codes must refer to this one object.
    static const ErrorCategory category;
    return category;
}

std::error_code make_error_code(int value) noexcept {
    return {value, ErrorCategory::instance()};
}

Error::Error(std::error_code code, std::string message) : code_(code), message_(std::move(message)) {}

Error::Error(int code, std::string message) : Error(make_error_code(code), std::move(message)) {}

std::string Error::message() const {
    return message_.empty() ? code_.message() : message_;
}

std::string format_error_message(const char* format, ...) {
    std::array<char, 1024> buffer{};
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 characters and still terminated; the prefix is added afterwards
    // and does not count.
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    return std::string("Lumivant error: ") + buffer.data();
}

// Mode 6 sets both bits, so the file must be readable and writable; mode 0 leaves F_OK, which
// tests existence only. Success returns a default Error.
Error check_file_access(const std::string& path, int mode) {
    // The callers' modes are the classic ones: 0 exists, 4 read, 6 read and write (2 write).
    int flags = F_OK;
    if (mode & 4) {
        flags |= R_OK;
    }
    if (mode & 2) {
        flags |= W_OK;
    }
    if (::access(path.c_str(), flags) == 0) {
        return {};
    }
    return {error_code::file_not_accessible,
            format_error_message("File %s could not be found or has no certain permissions", path.c_str())};
}

std::time_t utc_now() {
    std::time_t now = std::time(nullptr);
    std::tm broken{};
    if (::gmtime_r(&now, &broken) == nullptr) {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    broken.tm_isdst = 0;
    return std::mktime(&broken);
}

// Only a backslash separates: "dir\a.txt" gives "a.txt", and a path without one comes back whole.
std::string file_name_from_path(const std::string& path) {
    auto pos = path.rfind('\\');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// Cuts at the last dot only, so "a.tar.gz" becomes "a.tar" and ".name" becomes empty.
std::string remove_extension(const std::string& name) {
    auto pos = name.rfind('.');
    return pos == std::string::npos ? name : name.substr(0, pos);
}

} // namespace lumivant
