/*
 * Checks a stored relative path in two passes. The first is purely textual: path and folder are
 * split into elements, compared element by element, and the path is joined again with "/". The
 * second puts the storage folder in front and compares again after the file system has resolved
 * links. Both passes report a refusal with the same error, and both hand back the textual form,
 * still relative to the storage folder.
 */
#include "state/ProfilePaths.h"

#include <filesystem>
#include <utility>
#include <vector>

namespace lumivant {
namespace {

// Lexical resolution of "." and ".."; false when ".." climbs above the root.
bool splitNormalised(const std::string& path, std::vector<std::string>& parts) {
    std::string part;
    auto flush = [&]() -> bool {
        // Emptying part here starts the next element. Empty names come from a leading, doubled or
        // trailing separator and vanish, so "/LUTs//film/../film/a" yields LUTs, film, a.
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
    // The last element has no separator after it, so it is still pending here.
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

Error outsideError(const std::string& localPath, const std::string& lutFolder) {
    return Error(error_code::file_not_accessible,
                 format_error_message("Profile path %s is outside of %s", localPath.c_str(), lutFolder.c_str()));
}

// True when `path` has more elements than `folder` and begins with all of them.
bool strictlyInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (p == path.end() || *p != *f) {
            return false;
        }
    }
    return p != path.end();
}

} // namespace

std::expected<std::string, Error> normaliseLocalPath(const std::string& localPath, const std::string& lutFolder) {
    std::vector<std::string> folder;
    std::vector<std::string> parts;
    const bool valid = splitNormalised(lutFolder, folder) && splitNormalised(localPath, parts);
    // Strictly more elements are required, so the folder itself and an empty path are refused.
    // Whole elements are compared: "/LUTs/film2/a" does not pass for "/LUTs/film".
    bool inside = valid && parts.size() > folder.size();
    for (std::size_t i = 0; inside && i < folder.size(); ++i) {
        inside = parts[i] == folder[i];
    }
    if (!inside) {
        return std::unexpected(outsideError(localPath, lutFolder));
    }
    return join(parts, parts.size());
}

std::expected<std::string, Error> resolveLocalPath(const std::string& storageFolder, const std::string& localPath,
                                                   const std::string& lutFolder) {
    namespace fs = std::filesystem;
    auto normalised = normaliseLocalPath(localPath, lutFolder);
    if (!normalised) {
        return normalised;
    }
    const fs::path file(storageFolder + *normalised);
    std::error_code error;
    // weakly_canonical follows every link that exists; a link whose target is missing stays
    // unresolved, so it is refused rather than trusted.
    if (fs::is_symlink(fs::symlink_status(file, error)) && !fs::exists(file, error)) {
        return std::unexpected(outsideError(localPath, lutFolder));
    }
    // The folder is resolved as well, so a linked LUT folder and its files land under the same
    // real location. A failure here skips the second call, which could otherwise reset error.
    const fs::path resolvedFolder = fs::weakly_canonical(fs::path(storageFolder + lutFolder), error);
    const fs::path resolvedFile = error ? fs::path() : fs::weakly_canonical(file, error);
    if (error || !strictlyInside(resolvedFile, resolvedFolder)) {
        return std::unexpected(outsideError(localPath, lutFolder));
    }
    return normalised;
}

} // namespace lumivant
