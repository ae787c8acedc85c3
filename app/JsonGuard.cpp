/*
 * Refuses JSON text that is too large, too deeply nested or holds a non-finite number, using one
 * pass that builds nothing. readFile tests the file's type and size before opening it, then runs
 * check on the bytes it really got and strips the byte-order mark last. Refusals come back as
 * text, and no state is kept between calls.
 */
#include "app/JsonGuard.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace lumivant::json_guard {

std::string_view withoutByteOrderMark(std::string_view text) {
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    return text.starts_with(mark) ? text.substr(mark.size()) : text;
}

std::optional<std::string> check(std::string_view text, const Limits& limits) {
    if (text.size() > limits.maxBytes) {
        return "JSON text is too large (" + std::to_string(text.size()) + " bytes, at most " +
               std::to_string(limits.maxBytes) + ")";
    }
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is skipped whatever it is, so in "a\"[" the escaped
            // quote does not end the string and the bracket is not counted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // With maxDepth 64, the 64th open bracket passes and the 65th is refused.
            if (++depth > limits.maxDepth) {
                return "JSON text is nested too deeply (more than " + std::to_string(limits.maxDepth) + " levels)";
            }
            break;
        case ']':
        case '}':
            if (depth > 0) { // stray closers never make room for deeper nesting
                --depth;
            }
            break;
        // Outside strings, valid JSON has no capital N or I: its literals are true, false and
        // null.
        case 'N': // NaN
        case 'I': // Infinity, -Infinity
            return std::string("JSON text holds a number that is not finite");
        default:
            break;
        }
    }
    return std::nullopt;
}

std::expected<std::string, std::string> readFile(const std::string& path, const Limits& limits) {
    const auto notOpened = [&] { return std::unexpected("cannot open " + path); };
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return notOpened();
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        return notOpened();
    }
    if (size > limits.maxBytes) {
        return std::unexpected("JSON text is too large (" + std::to_string(size) + " bytes, at most " +
                               std::to_string(limits.maxBytes) + ")");
    }
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) {
        return notOpened();
    }
    // One byte more than the size seen: a file that grew meanwhile is still bounded.
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    // Checked again because the file may have grown: one of exactly maxBytes that gained a byte
    // now reads as maxBytes + 1 and is refused.
    if (auto refused = check(text, limits)) {
        return std::unexpected(*refused);
    }
    // Erases 3 bytes when there is a mark, otherwise 0.
    text.erase(0, text.size() - withoutByteOrderMark(text).size());
    return text;
}

} // namespace lumivant::json_guard
