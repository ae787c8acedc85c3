#pragma once
// Runs a benchmark program from a folder of its own below the system's temporary folder, for
// benchmarks that write into the resources beside the program (where the application reads them):
// the build folder stays as built, and two runs, or the repetitions of one, share no file.
//
// The program runs itself again as a hard link (a copy across file systems) in a new folder,
// waits for that run, removes the folder and exits with the run's code. Call it from a static
// object's constructor, before main and before any thread is made:
//
//   [[maybe_unused]] const int bundled = (bench::runFromTemporaryBundle("lumivant-bench-switch"), 0);
//
// In the run itself, bundleFolder() names the folder (empty in a program that did not call it).
#include "TempFolder.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace lumivant::bench {

inline constexpr const char* kBundleVariable = "LUMIVANT_BENCH_BUNDLE";

inline std::filesystem::path bundleFolder() {
    const char* folder = std::getenv(kBundleVariable);
    return folder != nullptr ? std::filesystem::path(folder) : std::filesystem::path();
}

inline void runFromTemporaryBundle(const char* name) {
    namespace fs = std::filesystem;
    if (std::getenv(kBundleVariable) != nullptr) {
        return; // this is the run in the folder
    }
    const fs::path folder = freshFolder(name);
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    const fs::path program = folder / self.filename();
    if (!error) {
        fs::create_hard_link(self, program, error);
        if (error) {
            error.clear();
            fs::copy_file(self, program, error);
        }
    }
    if (error) {
        std::fprintf(stderr, "the program could not be placed in %s: %s\n", folder.c_str(), error.message().c_str());
        std::exit(1);
    }
    std::ifstream line("/proc/self/cmdline", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(line)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\0', at);
        words.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);

    ::setenv(kBundleVariable, folder.c_str(), 1);
    std::fflush(nullptr);
    const pid_t run = ::fork();
    if (run == 0) {
        ::execv(program.c_str(), arguments.data());
        std::_Exit(127);
    }
    int status = 0;
    bool waited = false;
    while (run > 0 && !(waited = ::waitpid(run, &status, 0) == run) && errno == EINTR) {
    }
    fs::remove_all(folder, error);
    std::_Exit(!waited ? 1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

} // namespace lumivant::bench
