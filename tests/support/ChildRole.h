#pragma once
// A part of a test played by a second process: the test program run again with only the running
// test, which finds itself in its child role and plays that part (a writer killed mid-save, a save
// under a limit or on a mount of its own). A forked copy of the test process must not run the
// program's code: it has none of the threads background work hands its jobs to (made once, when
// their owner is made), and every lock as the fork found it. So a test whose child runs more than
// system calls starts it here, where the fork is followed by nothing but the exec and the child's
// part runs in a whole process of its own. (A forked child that only makes system calls on files,
// or ends at once, needs none of this.)
//
//   TEST(Catalog, AWriterKilledMidSave) {
//       if (test::isChildRole()) saveUntilKilled(test::childValue("folder")); // tellParent("r"), then saves
//       test::ChildRole writer({{"folder", folder.string()}});
//       ASSERT_EQ(writer.heard(1), "r") << writer.output(); // it has begun its work
//       ... let it work
//       ASSERT_TRUE(WIFSIGNALED(writer.kill()));
//   }
//
// The child gets data homes of its own, as every test process does: what it shares with the parent
// (folders, files, a data home) the parent gives it as values. Its standard output and error go to
// a file (output()), and what it tells the parent through tellParent() comes through a pipe
// (heard(), or told() once it has ended).
#include "support/FreshProcess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lumivant::test {

namespace child_role {
inline constexpr const char* kTest = "LUMIVANT_CHILD_ROLE_TEST";         // the test that plays the part
inline constexpr const char* kTold = "LUMIVANT_CHILD_ROLE_TOLD";         // the descriptor to the parent
inline constexpr const char* kPrepared = "LUMIVANT_CHILD_ROLE_PREPARED"; // what the fork's step said
inline constexpr std::string_view kValuePrefix = "LUMIVANT_CHILD_ROLE_VALUE_";
inline constexpr std::size_t kPreparedRoom = 1024;
} // namespace child_role

// True in the process a ChildRole started for the running test: the test plays its child's part.
inline bool isChildRole() {
    const char* test = std::getenv(child_role::kTest);
    if (test == nullptr || currentTestName() != test) return false;
    // The parent reads the channel to its end: what this process starts must hold no copy of it.
    if (const char* told = std::getenv(child_role::kTold)) ::fcntl(std::atoi(told), F_SETFD, FD_CLOEXEC);
    // A child that is killed leaves nothing of what it said in a buffer.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    return true;
}

// In the child role: the value the parent gave under `name`, empty when it gave none.
inline std::string childValue(const std::string& name) {
    const char* value = std::getenv((std::string(child_role::kValuePrefix) + name).c_str());
    return value != nullptr ? value : "";
}

// In the child role: what the parent's `prepare` step returned in the forked process before the exec.
inline std::string preparedBeforeExec() {
    const char* prepared = std::getenv(child_role::kPrepared);
    return prepared != nullptr ? prepared : "";
}

// In the child role: sends the text to the parent (ChildRole::heard, told).
inline void tellParent(std::string_view text) {
    const char* told = std::getenv(child_role::kTold);
    if (told == nullptr) return;
    const int fd = std::atoi(told);
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

class ChildRole {
public:
    using Values = std::vector<std::pair<std::string, std::string>>;

    // Starts the test program with only the running test, in its child role, with `values` for
    // childValue(). `prepare`, when given, runs in the forked process before the exec (to enter
    // namespaces the child keeps): system calls only, never the program's code; what it returns
    // (cut to 1 KB) the child reads as preparedBeforeExec().
    explicit ChildRole(const Values& values = {}, const std::function<std::string()>& prepare = {}) {
        if (std::getenv(child_role::kTest) != nullptr) {
            ADD_FAILURE() << "a child role starts no child of its own (is the test's name its own?)";
            return;
        }
        const std::string name = currentTestName();
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        outputPath_ = makeTempDir("child-role") / "output.txt";
        const int output = ::open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int channel[2];
        if (output < 0 || ::pipe2(channel, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no output file or pipe for the child: " << std::strerror(errno);
            if (output >= 0) ::close(output);
            return;
        }
        // Everything the exec needs is made before the fork.
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (!std::string_view(*entry).starts_with("LUMIVANT_CHILD_ROLE_")) environment.emplace_back(*entry);
        }
        environment.push_back(std::string(child_role::kTest) + "=" + name);
        environment.push_back(std::string(child_role::kTold) + "=" + std::to_string(channel[1]));
        for (const auto& [valueName, value] : values) {
            environment.push_back(std::string(child_role::kValuePrefix) + valueName + "=" + value);
        }
        const std::size_t preparedAt = std::strlen(child_role::kPrepared) + 1;
        environment.push_back(std::string(child_role::kPrepared) + "=" + std::string(child_role::kPreparedRoom, '\0'));
        std::vector<std::string> arguments{self, "--gtest_filter=" + name, "--gtest_repeat=1"};
        std::vector<char*> argv = pointersTo(arguments);
        std::vector<char*> envp = pointersTo(environment);
        char* prepared = environment.back().data() + preparedAt;

        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(output, STDOUT_FILENO);
            ::dup2(output, STDERR_FILENO);
            ::fcntl(channel[1], F_SETFD, 0); // the child's end stays open across the exec
            if (prepare) {
                const std::string said = prepare();
                std::memcpy(prepared, said.data(), std::min(said.size(), child_role::kPreparedRoom - 1));
            }
            ::execve(self.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(output);
        ::close(channel[1]);
        if (pid_ < 0) {
            ADD_FAILURE() << "fork: " << std::strerror(errno);
            ::close(channel[0]);
            return;
        }
        told_ = channel[0];
    }

    // A child still running is killed and reaped.
    ~ChildRole() {
        if (pid_ > 0 && !reaped_) kill();
        if (told_ >= 0) ::close(told_);
    }
    ChildRole(const ChildRole&) = delete;
    ChildRole& operator=(const ChildRole&) = delete;

    // What the child told, once `count` bytes came or the child closed its end (it ended).
    std::string heard(std::size_t count) {
        std::string text;
        char buffer[4096];
        while (told_ >= 0 && text.size() < count) {
            const ssize_t n = ::read(told_, buffer, std::min(sizeof buffer, count - text.size()));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

    // Everything the child told, once it has ended; fails the test (with the child's output) unless its
    // part passed.
    std::string told() {
        const std::string text = heard(std::string::npos);
        const int status = wait();
        const std::string out = output();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's part failed:\n" << out;
        EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << "the child's part did not run:\n" << out;
        return text;
    }

    // Whether the child has ended (it is reaped then).
    bool ended() {
        if (pid_ > 0 && !reaped_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
        return pid_ <= 0 || reaped_;
    }

    // Kills the child (SIGKILL) and reaps it; its wait status.
    int kill() {
        if (pid_ > 0 && !reaped_) ::kill(pid_, SIGKILL);
        return wait();
    }

    // Waits for the child's end and reaps it; its wait status (-1 when none was started).
    int wait() {
        if (pid_ <= 0) return -1;
        if (!reaped_) {
            while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            reaped_ = true;
        }
        return status_;
    }

    // What the child wrote on its standard output and error so far.
    std::string output() const {
        std::ifstream in(outputPath_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    static std::vector<char*> pointersTo(std::vector<std::string>& strings) {
        std::vector<char*> pointers;
        for (std::string& text : strings)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
        return pointers;
    }

    pid_t pid_ = -1;
    int told_ = -1;
    int status_ = -1;
    bool reaped_ = false;
    std::filesystem::path outputPath_;
};

} // namespace lumivant::test
