#include "support/TestEnvironment.h"

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace lumivant::test {

namespace {
// The process's private homes; removed at exit, after every static that may still write there
// (settings, catalog) is gone: the handler is registered before any of them is made.
std::vector<std::filesystem::path>& homesToRemove() {
    static auto* homes = new std::vector<std::filesystem::path>; // never destroyed: read at exit
    return *homes;
}

pid_t homesOwner = 0; // a forked child leaves them to its parent

void removeHomes() {
    if (::getpid() != homesOwner) return;
    for (const auto& home : homesToRemove()) {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
}

void setIfEmpty(const char* name, const std::string& value) {
    const char* current = std::getenv(name);
    if (current == nullptr || *current == '\0') {
        ::setenv(name, value.c_str(), 1);
    }
}
} // namespace

void prepareProcessEnvironment() {
    setIfEmpty("QT_QPA_PLATFORM", "offscreen");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0' || !std::filesystem::is_directory(runtime)) {
        auto dir = makeTempDir("lumivant-runtime");
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    // Each test process gets its own data and config homes: tests never read or write the
    // user's real settings, log, catalog or profile stores.
    const auto home = makeTempDir("lumivant-test-home");
    // Each home takes tens of MB once a test installs the profile set: thousands of runs fill the disk.
    homesToRemove().push_back(home);
    homesOwner = ::getpid();
    std::atexit(removeHomes);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setIfEmpty("POCL_CACHE_DIR", LUMIVANT_TEST_POCL_CACHE_DIR);
    setIfEmpty("LUMIVANT_TEST_DATA", LUMIVANT_TEST_DATA_DIR);
    setIfEmpty("LUMIVANT_BUILD_DIR", LUMIVANT_TEST_BUILD_DIR);
}

std::filesystem::path makeTempDir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    return pattern;
}

std::filesystem::path outputDir(const std::string& name) {
    const char* build = std::getenv("LUMIVANT_BUILD_DIR");
    std::filesystem::path dir =
        (build != nullptr && *build != '\0') ? std::filesystem::path(build) : std::filesystem::temp_directory_path();
    dir /= "test-output";
    dir /= name;
    std::filesystem::create_directories(dir);
    return dir;
}

std::filesystem::path testDataDir() {
    const char* dir = std::getenv("LUMIVANT_TEST_DATA");
    if (dir != nullptr && *dir != '\0') {
        return dir;
    }
    return LUMIVANT_TEST_DATA_DIR;
}

} // namespace lumivant::test
