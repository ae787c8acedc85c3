#pragma once
// Failures reported as values: file helpers, data transfers and the services built on them return
// an Error instead of throwing. Code 0 is success.
#include <ctime>
#include <string>
#include <system_error>

namespace lumivant {

// Code values shared by every caller that returns an Error.
namespace error_code {
inline constexpr int ok = 0;
inline constexpr int not_supported_format = 300;
inline constexpr int io_failed = 400;
inline constexpr int process_start_failed = 500;
inline constexpr int not_found = 602;
inline constexpr int buffer_missing = 603;
inline constexpr int parse_failed = 604;
inline constexpr int file_not_accessible = 605;
inline constexpr int invalid_value = 606; // an argument outside what the operation accepts
} // namespace error_code

// The system's own error category, "Lumivant". Equivalence compares integer values only.
class ErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override;
    std::string message(int value) const override;
    bool equivalent(const std::error_code& code, int condition) const noexcept override;

    static const ErrorCategory& instance();
};

std::error_code make_error_code(int value) noexcept;

class Error {
public:
    Error() = default;
    Error(std::error_code code, std::string message);
    Error(int code, std::string message);

    const std::error_code& code() const { return code_; }
    int value() const { return code_.value(); }
    bool ok() const { return code_.value() == 0; }
    explicit operator bool() const { return !ok(); } // true when this is a failure

    // The stored message, or the category's text for the code when none was given.
    std::string message() const;

private:
    std::error_code code_{0, ErrorCategory::instance()};
    std::string message_;
};

// "Lumivant error: " followed by the printf-formatted text, cut after 1,023 characters.
std::string format_error_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Access modes of check_file_access (the values callers pass).
namespace access_mode {
inline constexpr int exists = 0;
inline constexpr int read = 4;
inline constexpr int read_write = 6;
} // namespace access_mode

// Code 605 when the file is missing or lacks the permissions of `mode` (0, 4 or 6).
Error check_file_access(const std::string& path, int mode);

// The UTC wall-clock time read back as if it were local time.
std::time_t utc_now();

// Text after the last backslash (forward slashes are not separators here).
std::string file_name_from_path(const std::string& path);
// Text before the last '.'; the whole text when there is none.
std::string remove_extension(const std::string& name);

} // namespace lumivant
