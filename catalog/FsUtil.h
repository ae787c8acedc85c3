#pragma once
// Small file-system helpers shared by the browser, the loaders and the image writer.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

namespace lumivant::fsutil {

// The text after the last "." of the whole path string, in lower case (ASCII only);
// empty when the string has no ".". A dot in a folder name counts as well, so
// "C:/my.photos/file" gives "photos/file".
inline std::string lowerExtension(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) {
        return {};
    }
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return ext;
}

// Whether a file or folder exists at the path; throws std::filesystem::filesystem_error
// when the file system reports anything other than absence.
inline bool exists(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
        throw std::filesystem::filesystem_error("exists", path, ec);
    }
    return std::filesystem::exists(status);
}

} // namespace lumivant::fsutil
