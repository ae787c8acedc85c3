#pragma once
// The built-in profile set in a test process's user folder, as installProfileSet leaves it, without
// installing it in every process. The first process of a test program installs the set into a
// folder of the build tree (keyed by the set and by the program, so a rebuilt set or installer
// makes a new one) and renames it into place; every process then lays that folder into its own
// user folder: the profile files as hard links to the set's (the program only reads them and
// replaces them by renaming, so no process ever sees another's change) and everything else, the
// stores above all, as copies of its own. Across file systems the profile files are copied.
#include "gpu/Error.h"
#include "gpu/Hash.h"
#include "tools/profile_tool/ProfileSet.h"

#include "support/TestEnvironment.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace lumivant::test {

namespace installed_profile_set {

namespace fs = std::filesystem;

// What the installed folder depends on: the set's manifest (its bytes and when it was written) and
// the program doing the installation.
inline std::string key(const fs::path& setFolder) {
    std::ifstream in(setFolder / tools::kManifestName, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    struct stat manifest {};
    struct stat program {};
    ::stat((setFolder / tools::kManifestName).c_str(), &manifest);
    ::stat("/proc/self/exe", &program);
    text << '\n' << manifest.st_mtim.tv_sec << '.' << manifest.st_mtim.tv_nsec << '\n'
         << program.st_size << '.' << program.st_mtim.tv_sec << '.' << program.st_mtim.tv_nsec << '\n'
         << fs::absolute(setFolder).lexically_normal().string();
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a_hash(text.str())));
    return hex;
}

inline fs::path root() {
    const char* build = std::getenv("LUMIVANT_BUILD_DIR");
    return (build != nullptr && *build != '\0' ? fs::path(build) : fs::temp_directory_path()) / "test-profile-sets";
}

// The installed folder of this set for this program, made when missing. Processes that make it at
// the same time each install into a folder of their own; the first rename wins.
inline fs::path shared(const fs::path& setFolder) {
    const fs::path folder = root() / key(setFolder);
    if (fs::is_directory(folder)) {
        return folder;
    }
    fs::create_directories(root());
    std::string pattern = (root() / (folder.filename().string() + ".making-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    const fs::path making = pattern;
    if (const Error installed = tools::installProfileSet(setFolder, making.string()); !installed.ok()) {
        fs::remove_all(making);
        throw std::runtime_error(installed.message());
    }
    // The installed profile files are byte copies of the set's: links to those keep one copy of
    // the set on disk however many programs and builds install it.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(making)) {
        if (entry.path().extension() != ".xmp") {
            continue;
        }
        const fs::path source = setFolder / entry.path().parent_path().filename() / entry.path().filename();
        const fs::path link = entry.path().string() + ".link";
        std::error_code notLinked;
        fs::create_hard_link(source, link, notLinked);
        if (!notLinked) {
            fs::rename(link, entry.path());
        }
    }
    std::error_code lost;
    fs::rename(making, folder, lost);
    if (lost) {
        fs::remove_all(making); // another process's folder is in place
    }
    return folder;
}

inline void lay(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from)) {
        const fs::path target = to / fs::relative(entry.path(), from);
        if (entry.is_directory()) {
            fs::create_directories(target);
            continue;
        }
        std::error_code notLinked;
        if (entry.path().extension() == ".xmp") {
            fs::create_hard_link(entry.path(), target, notLinked);
        }
        if (entry.path().extension() != ".xmp" || notLinked) {
            fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
        }
    }
}

} // namespace installed_profile_set

// What installProfileSet(setFolder, userDataFolder) leaves in a fresh user folder.
inline Error layInstalledProfileSet(const std::filesystem::path& setFolder, const std::string& userDataFolder) {
    try {
        installed_profile_set::lay(installed_profile_set::shared(setFolder), userDataFolder);
        return {};
    } catch (const std::exception& e) {
        return Error(error_code::io_failed, e.what());
    }
}

} // namespace lumivant::test
