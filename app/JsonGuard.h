#pragma once
// The one check in front of every JSON reader of files that come from outside the running
// program (settings, favourites, lifecycle, edit documents, presets, effect index files): the
// JSON parsers recurse once per nesting level, so a few hundred kilobytes of "[" overflow the
// stack, and a bare NaN or Infinity would reach the program as a non-finite number. A cheap scan
// refuses such text before any parser sees it.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace lumivant::json_guard {

struct Limits {
    std::uintmax_t maxBytes = 16u * 1024u * 1024u;
    int maxDepth = 64; // arrays and objects inside each other
};

// The text after a UTF-8 byte-order mark, which some editors put at the start of a file; the
// text itself when it has none. Every reader parses what this gives.
std::string_view withoutByteOrderMark(std::string_view text);

// Why the text is refused, or nothing when it is within the limits. Strings are skipped with
// their escapes; the rest of the syntax is left to the parser.
std::optional<std::string> check(std::string_view text, const Limits& limits = {});

// The whole text of a regular file (never a pipe or a device, which may never end) when it is
// within the limits, without a byte-order mark; otherwise why it is refused: "cannot open <path>",
// or the reason of check.
std::expected<std::string, std::string> readFile(const std::string& path, const Limits& limits = {});

} // namespace lumivant::json_guard
