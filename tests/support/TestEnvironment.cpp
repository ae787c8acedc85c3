#include "support/TestEnvironment.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace lumivant::test {

namespace {
void setIfEmpty(const char* name, const std::string& value) {
    const char* current = std::getenv(name);
    if (current == nullptr || *current == '\0') {
        ::setenv(name, value.c_str(), 1);
    }
}

// Every temporary folder of this test process lives below one root, removed when the process
// ends: thousands of test runs otherwise fill the disk with fixtures. Only the process that made
// the root removes it (a forked child that exits must not take its parent's folders). The handler
// is registered before the settings, catalog and log statics are made, so it runs after they are gone.
std::filesystem::path processTempRoot;
pid_t processTempRootOwner = 0;

void removeProcessTempRoot() {
    if (processTempRoot.empty() || ::getpid() != processTempRootOwner) {
        return;
    }
    const char* keep = std::getenv("LUMIVANT_KEEP_TEST_TEMP");
    if (keep != nullptr && *keep != '\0') {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(processTempRoot, ignored);
}

void makeProcessTempRoot() {
    processTempRoot = makeTempDir("lumivant-tests");
    processTempRootOwner = ::getpid();
    // The standard library, Qt and child processes all take their temporary folder from TMPDIR.
    ::setenv("TMPDIR", processTempRoot.c_str(), 1);
    std::atexit(removeProcessTempRoot);
}
// The nearest folder above the running program that holds a CMakeCache.txt; empty when none does.
std::filesystem::path findBuildTree() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    for (std::filesystem::path dir = program.parent_path(); !dir.empty(); dir = dir.parent_path()) {
        if (std::filesystem::exists(dir / "CMakeCache.txt", error)) return dir;
        if (dir == dir.root_path()) break;
    }
    return {};
}
} // namespace

void finishProcessEnvironment() { removeProcessTempRoot(); }

const std::filesystem::path& buildTree() {
    static const std::filesystem::path tree = findBuildTree();
    return tree;
}

void prepareProcessEnvironment() {
    makeProcessTempRoot();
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
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    // The tree is the running program's, never one named by the environment it inherited (a
    // shell or a test of another tree): what a test writes stays in its own build.
    if (!buildTree().empty()) {
        setIfEmpty("POCL_CACHE_DIR", (buildTree() / "pocl-cache").string());
        ::setenv("LUMIVANT_BUILD_DIR", buildTree().c_str(), 1);
    } else {
        ::unsetenv("LUMIVANT_BUILD_DIR");
    }
    setIfEmpty("LUMIVANT_TEST_DATA", LUMIVANT_TEST_DATA_DIR);
    // Tests switch the time zone while render threads read the environment. Adding a name grows
    // the C library's environment array under a reader on another thread (a crash in getenv);
    // replacing the value of a name that is already there does not. ":/etc/localtime" is what an
    // unset TZ means to the C library and to Qt.
    if (std::getenv("TZ") == nullptr) {
        ::setenv("TZ", ":/etc/localtime", 1);
    }
}

std::filesystem::path makeTempDir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    return pattern;
}

std::filesystem::path outputDir(const std::string& name) {
    std::filesystem::path dir = buildTree().empty() ? std::filesystem::temp_directory_path() : buildTree();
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
