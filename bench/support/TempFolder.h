#pragma once
// A new empty folder below the system's temporary folder, named `name` plus a unique suffix; the
// benchmark stops when it cannot be made.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace lumivant::bench {

inline std::filesystem::path freshFolder(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    return pattern;
}

} // namespace lumivant::bench
