/*
 * Reduces a stored profile path and the LUT folder to lists of names and accepts the path only if
 * it lies below the folder. The work is purely on text, so neither has to exist and links are not
 * followed.
 */
#include "profiles/ProfilePaths.h"

#include <utility>
#include <vector>

namespace lumivant {
namespace {

// Lexical resolution of "." and ".."; false when ".." climbs above the root.
bool splitNormalised(const std::string& path, std::vector<std::string>& parts) {
    std::string part;
    // Ends one name at a separator. Doubled or leading separators give an empty name, which is
    // dropped like ".".
    auto flush = [&]() -> bool {
        const std::string name = std::exchange(part, {});
        if (name == "..") {
            if (parts.empty()) {
                return false;
            }
            parts.pop_back();
        } else if (!name.empty() && name != ".") {
            parts.push_back(name);
        }
        return true;
    };
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!flush()) {
                return false;
            }
        } else {
            part += c;
        }
    }
    // The last name has no separator after it and still has to be handled.
    return flush();
}

std::string join(const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += '/';
        out += parts[i];
    }
    return out;
}

} // namespace

std::expected<std::string, Error> normaliseLocalPath(const std::string& localPath, const std::string& lutFolder) {
    std::vector<std::string> folder;
    std::vector<std::string> parts;
    const bool valid = splitNormalised(lutFolder, folder) && splitNormalised(localPath, parts);
    // Strictly more names than the folder, so the folder itself is refused. Whole names are
    // compared: with "/LUTs/film", "\LUTs\film\x\..\a.xmp" gives "/LUTs/film/a.xmp", while
    // "/LUTs/film2/a.xmp" fails at the second name.
    bool inside = valid && parts.size() > folder.size();
    for (std::size_t i = 0; inside && i < folder.size(); ++i) {
        inside = parts[i] == folder[i];
    }
    if (!inside) {
        return std::unexpected(Error(error_code::file_not_accessible,
                                     format_error_message("Profile path %s is outside of %s", localPath.c_str(),
                                                          lutFolder.c_str())));
    }
    return join(parts, parts.size());
}

} // namespace lumivant
