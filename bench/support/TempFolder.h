#pragma once
// New empty folders named `name` plus a unique suffix; the benchmark stops when one cannot be made.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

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

// A fresh folder below the system's temporary folder, removed with everything in it when this
// object goes (keep it as a function-local static: removed at the process's exit).
class OwnedFolder {
public:
    explicit OwnedFolder(const char* name) : path_(freshFolder(name)) {}
    ~OwnedFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    OwnedFolder(const OwnedFolder&) = delete;
    OwnedFolder& operator=(const OwnedFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace lumivant::bench
