#pragma once
// What the widget benchmarks that stand up the application share: private data, config, cache and
// runtime homes below a root of their own, and integer settings read from the environment.
#include <cstdlib>
#include <filesystem>

namespace lumivant::bench {

// Makes root/data, root/config, root/cache and root/runtime (0700) and points the XDG variables at
// them; call before anything reads a path of the application.
inline void usePrivateHomes(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    for (const char* home : {"data", "config", "cache", "runtime"}) fs::create_directories(root / home);
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
}

// The variable's integer value, or `fallback` when it is unset or empty.
inline int envInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

} // namespace lumivant::bench
