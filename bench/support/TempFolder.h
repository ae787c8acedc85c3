#pragma once
// New empty folders named `name` plus a unique suffix; the benchmark stops when one cannot be made.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace lumivant::bench {

// Below `parent`.
inline std::filesystem::path freshFolderIn(const std::filesystem::path& parent, const std::string& name) {
    std::string pattern = (parent / (name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    return pattern;
}

// Below the system's temporary folder.
inline std::filesystem::path freshFolder(const char* name) {
    return freshFolderIn(std::filesystem::temp_directory_path(), name);
}

} // namespace lumivant::bench
