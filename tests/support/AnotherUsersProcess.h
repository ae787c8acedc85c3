#pragma once
// A live process of another user, seen by a process that may not signal it (kill gives EPERM), for
// the tests of what judges whether a process still runs. Run as root (which may signal any
// process), the one who looks is a child that has become another user (kOtherUser) and the live
// process is the test's own; run as another user, the one who looks is the test itself and the
// live process is the first one (root's).
//
//   const pid_t owner = test::anotherUsersProcess();
//   const fs::path folder = test::folderForAnotherUser("lumivant-left-");   // entries made there ...
//   test::giveToAnotherUser({folder, entry});                              // ... are the looker's
//   const std::optional<int> seen = test::lookAsAnotherUser([&] { return fs::exists(entry) ? 0 : 1; });
//   if (!seen) GTEST_SKIP();
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace lumivant::test {

inline constexpr uid_t kOtherUser = 65534;

inline pid_t anotherUsersProcess() { return ::geteuid() == 0 ? ::getpid() : 1; }

// A fresh folder outside the tests' private one, which another user cannot enter.
inline std::filesystem::path folderForAnotherUser(const std::string& prefix) {
    std::string name = "/tmp/" + prefix + "XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make " + name);
    return name;
}

// What the looker will sweep becomes its own (only root gives files away).
inline void giveToAnotherUser(std::initializer_list<std::filesystem::path> paths) {
    if (::geteuid() != 0) return;
    for (const std::filesystem::path& path : paths) {
        if (::chown(path.c_str(), kOtherUser, kOtherUser) != 0) throw std::runtime_error("cannot give away " + path.string());
    }
}

// What `look` returns (an exit code, 0 to 125), run by a process that may not signal
// anotherUsersProcess(); 128 and the signal for a child killed by one; nullopt where no such
// process can be had. In the child of a root test `look` runs after a fork of a threaded process:
// it does only what is safe there.
template <class Look> std::optional<int> lookAsAnotherUser(Look look) {
    constexpr int kNotAnotherUser = 126;
    const auto asLooker = [&]() -> int {
        if (::kill(anotherUsersProcess(), 0) == 0 || errno != EPERM) return kNotAnotherUser;
        return look();
    };
    int seen = 0;
    if (::geteuid() == 0) {
        const pid_t child = ::fork();
        if (child < 0) return std::nullopt;
        if (child == 0) {
            if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(kNotAnotherUser);
            ::_exit(asLooker());
        }
        int status = 0;
        if (::waitpid(child, &status, 0) != child) return std::nullopt;
        seen = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else {
        seen = asLooker();
    }
    if (seen == kNotAnotherUser) return std::nullopt;
    return seen;
}

} // namespace lumivant::test
