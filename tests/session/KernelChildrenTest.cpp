// The helper processes that compile the first renders' kernels, played by shell scripts that tell
// their progress on descriptor 3 as the real helper does: each child's end is told with the stage
// it reached, the waits follow the children, and a stop kills them at once.
#include "app/ExitWait.h"
#include "gpu/LaunchClaims.h"
#include "session/KernelChildren.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>
#include <stop_token>
#include <string>

#include <signal.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

using namespace lumivant;

namespace {

namespace fs = std::filesystem;

// A child that runs the script with the arguments the helper gets: $1..$4 are "--device <label>
// --claims <folder>".
KernelChildCommand script(const std::string& text) { return {"/bin/sh", {"-c", text, "helper"}}; }

constexpr const char* kLabel = "Test: a device";

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(KernelChildren, EachChildsEndIsToldWithTheStageItReached) {
    const struct {
        const char* script;
        bool built;
        std::string failure; // empty: none
    } cases[] = {
        // The device and a claims folder reach the child in that order.
        {"[ \"$1 $2 $3\" = '--device Test: a device --claims' ] && [ -d \"$4\" ] || exit 9; "
         "echo built >&3; echo first >&3; echo done >&3",
         true, ""},
        {"kill -ABRT $$", false,
         "kernel compiler 0 was ended by signal 6 (Aborted); the driver aborts so when its cache folder's disk is "
         "full while it built the program"},
        {"echo built >&3; kill -KILL $$", true,
         "kernel compiler 0 was ended by signal 9 (Killed) while it compiled the first picture's kernels"},
        {"echo built >&3; echo first >&3; exit 3", true,
         "kernel compiler 0 exited with code 3 while it compiled the other first renders' kernels"},
        {"echo built >&3; echo first >&3; echo done >&3; exit 1", true, "kernel compiler 0 exited with code 1 after its work"},
        {"printf bu >&3; exit 0", false, "kernel compiler 0 exited with code 0 while it built the program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        KernelChildren children(script(c.script), kLabel, {});
        EXPECT_EQ(children.waitForProgram(), c.built);
        children.waitForFirstPicture();
        children.waitForAll();
        EXPECT_EQ(joined(children.failures()), c.failure.empty() ? "" : c.failure + "\n");
    }
    KernelChildren missing({"/nonexistent/lumivant-kernels", {}}, kLabel, {});
    EXPECT_FALSE(missing.waitForProgram());
    EXPECT_EQ(joined(missing.failures()), "kernel compiler 0 could not be started: No such file or directory\n");
}

// The first picture waits for every child's share of it, and for nothing more. Children held on a
// lock the test holds cannot have gone past it.
TEST(KernelChildren, TheFirstPictureWaitsForEveryChildsShareOfItOnly) {
    const fs::path folder = test::makeTempDir("kernel-children-lock");
    const fs::path lock = folder / "lock";
    const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const std::string hold = "flock -s '" + lock.string() + "' true";
    const auto endsWithin = [](auto& wait, std::chrono::milliseconds limit) {
        return wait.wait_for(limit) == std::future_status::ready;
    };

    // Every child held after its share of the first picture.
    KernelChildren past(script("echo built >&3; echo first >&3; " + hold + "; echo done >&3"), kLabel, {});
    ASSERT_TRUE(past.waitForProgram());
    past.start(2);
    auto pastFirst = std::async(std::launch::async, [&] { past.waitForFirstPicture(); });
    auto pastAll = std::async(std::launch::async, [&] { past.waitForAll(); });
    EXPECT_TRUE(endsWithin(pastFirst, std::chrono::minutes(1))) << "the first picture waited for the rest";

    // One child (the one that makes the folder "slow" among the claims) held before its share of it.
    KernelChildren before(script("echo built >&3; if mkdir \"$4/slow\" 2>/dev/null; then " + hold + "; fi; echo first >&3; " +
                                 hold + "; echo done >&3"),
                          kLabel, {});
    ASSERT_TRUE(before.waitForProgram());
    before.start(2);
    auto beforeFirst = std::async(std::launch::async, [&] { before.waitForFirstPicture(); });
    EXPECT_FALSE(endsWithin(beforeFirst, std::chrono::milliseconds(200)))
        << "the first picture was ready before a child's share of it";
    EXPECT_FALSE(endsWithin(pastAll, std::chrono::milliseconds(0))) << "the wait for every child ended while they ran";

    ASSERT_EQ(::flock(held, LOCK_UN), 0);
    ::close(held);
    beforeFirst.get();
    pastAll.get();
    before.waitForAll();
    EXPECT_TRUE(past.failures().empty()) << joined(past.failures());
    EXPECT_TRUE(before.failures().empty()) << joined(before.failures());
}

// The children started beside the first wait, their input held open, until it has built the
// program, not until it ends; or until it ended without it, and then one of them builds it.
// Children started once it is built do not wait. The first child alone gets past its input at
// once, so it is the one that makes the folder "builder" among the claims.
TEST(KernelChildren, ChildrenStartedBesideTheFirstWaitForItsProgram) {
    const fs::path folder = test::makeTempDir("kernel-children-program");
    const fs::path building = folder / "building";
    const fs::path compiling = folder / "compiling";
    int held[2];
    for (int i = 0; i < 2; ++i) {
        held[i] = ::open((i == 0 ? building : compiling).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(held[i], 0);
        ASSERT_EQ(::flock(held[i], LOCK_EX), 0);
    }
    const auto endsWithin = [](auto& wait, std::chrono::milliseconds limit) {
        return wait.wait_for(limit) == std::future_status::ready;
    };
    const std::string builds = "cat > /dev/null; if mkdir \"$4/builder\" 2>/dev/null; then ";
    const std::string rest = "; fi; echo built >&3; echo first >&3; echo done >&3";

    // The first builds while the test holds "building", and compiles its share while it holds
    // "compiling".
    KernelChildren waiting(script(builds + "flock -s '" + building.string() + "' true; echo built >&3; echo first >&3; " +
                                  "flock -s '" + compiling.string() + "' true" + rest),
                           kLabel, {});
    waiting.start(2);
    auto program = std::async(std::launch::async, [&] { return waiting.waitForProgram(); });
    EXPECT_FALSE(endsWithin(program, std::chrono::milliseconds(200)))
        << "a child said it built the program while the first built it";
    ASSERT_EQ(::flock(held[0], LOCK_UN), 0);
    EXPECT_TRUE(program.get());
    auto first = std::async(std::launch::async, [&] { waiting.waitForFirstPicture(); });
    EXPECT_TRUE(endsWithin(first, std::chrono::minutes(1))) << "the others waited for the first child's end";
    ASSERT_EQ(::flock(held[1], LOCK_UN), 0);
    first.get();
    waiting.waitForAll();
    EXPECT_TRUE(waiting.failures().empty()) << joined(waiting.failures());
    for (const int fd : held) {
        ::close(fd);
    }

    KernelChildren afterAbort(script(builds + "kill -ABRT $$" + rest), kLabel, {});
    afterAbort.start(2);
    EXPECT_TRUE(afterAbort.waitForProgram());
    afterAbort.waitForAll();
    EXPECT_EQ(joined(afterAbort.failures()),
              "kernel compiler 0 was ended by signal 6 (Aborted); the driver aborts so when its cache folder's disk is "
              "full while it built the program\n");

    KernelChildren late(script("cat > /dev/null; echo built >&3; echo first >&3; echo done >&3"), kLabel, {});
    ASSERT_TRUE(late.waitForProgram());
    late.start(2);
    auto lateAll = std::async(std::launch::async, [&] { late.waitForAll(); });
    EXPECT_TRUE(endsWithin(lateAll, std::chrono::minutes(1))) << "a child started after the build waited for it";
}

// A quit never waits for a compile: the stop ends the waits, and the end of the children kills
// every child still running within the exit's bound.
TEST(KernelChildren, AStopKillsTheChildrenAtOnce) {
    const fs::path folder = test::makeTempDir("kernel-children-stop");
    const fs::path pids = folder / "pids";
    std::stop_source stop;
    std::optional<KernelChildren> children;
    children.emplace(script("echo $$ >> '" + pids.string() + "'; echo built >&3; echo first >&3; exec sleep 600"),
                     kLabel, stop.get_token());
    ASSERT_TRUE(children->waitForProgram());
    children->start(2);
    children->waitForFirstPicture();
    std::thread([&] { stop.request_stop(); }).join();
    children->waitForAll(); // ended by the stop
    const auto start = std::chrono::steady_clock::now();
    children.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kExitWait);
    std::ifstream in(pids);
    int count = 0;
    for (pid_t pid; in >> pid; ++count) {
        EXPECT_NE(::kill(pid, 0), 0) << "child " << pid << " still runs";
    }
    EXPECT_EQ(count, 3);
}

// Each launch of a kernel at a work-group size runs in the one process that claims it first, and
// again in that process only. In a child, as claims hold for the rest of a process; a second
// claim_in on the folder stands for a sibling process.
void claimLaunchesAndExit(const fs::path& folder) {
    const std::size_t local[3] = {16, 16, 1};
    const std::size_t other[3] = {8, 8, 1};
    const bool before = launch_claims::claimed(1, "kernel_a", local) && !launch_claims::active();
    launch_claims::claim_in(folder);
    const bool first = launch_claims::claimed(1, "kernel_a", local) && launch_claims::claimed(1, "kernel_a", local);
    launch_claims::claim_in(folder); // a sibling
    const bool sibling = !launch_claims::claimed(1, "kernel_a", local) && launch_claims::claimed(1, "kernel_a", other) &&
                         launch_claims::claimed(2, "kernel_a", local) && launch_claims::claimed(1, "kernel_b", local) &&
                         !launch_claims::claimed(1, "kernel_a", local);
    std::fprintf(stderr, "before %d first %d sibling %d\n", before, first, sibling);
    std::_Exit(0);
}

TEST(LaunchClaimsDeathTest, ALaunchRunsOnlyWhereItWasClaimedFirst) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path folder = test::makeTempDir("launch-claims");
    EXPECT_EXIT(claimLaunchesAndExit(folder), ::testing::ExitedWithCode(0), "before 1 first 1 sibling 1");
}

} // namespace
