// The helper processes that compile the first renders' kernels, played by shell scripts that tell
// their progress on descriptor 3 as the real helper does: each child's end is told with the stage
// it reached, the waits follow the children, and a stop kills them at once.
#include "app/ExitWait.h"
#include "gpu/DeviceCache.h"
#include "gpu/LaunchClaims.h"
#include "session/KernelChildren.h"

#include "support/ConsoleCapture.h"
#include "support/EnvironmentSetting.h"
#include "support/ProcessNice.h"
#include "support/StepBound.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <future>
#include <optional>
#include <set>
#include <thread>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

extern char** environ;

using namespace lumivant;

namespace {

namespace fs = std::filesystem;

// What each wait of the tests waits for, named when it does not come.
constexpr const char* kProgram = "a child's word that it built the program, or every child's end,";
constexpr const char* kFirstPicture = "every child's share of the first picture's kernels, or its end,";
constexpr const char* kAll = "every child's end";
constexpr const char* kEnd = "the end of the children (their kill, their jobs' end)";

// A child that runs the script with the arguments the helper gets: $1..$4 are "--device <label>
// --claims <folder>".
KernelChildCommand script(const std::string& text) { return {"/bin/sh", {"-c", text, "helper"}}; }

constexpr const char* kLabel = "Test: a device";

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Whether the process runs: an orphan killed stays a zombie until whoever adopted it reaps it
// (in a container, that may be never).
bool runs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const std::size_t nameEnd = line.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] != 'Z' &&
           line[nameEnd + 2] != 'X';
}

// Starts two children, lets them compile and waits for both to end without a failure, and for the end
// of the children when they go out of scope.
void runTwoToTheirEnd(KernelChildren& children, test::StepBound& bound) {
    children.start(2);
    children.releaseCompilers();
    bound.next(kAll);
    children.waitForAll();
    EXPECT_EQ(joined(children.failures()), "");
    bound.next(kEnd);
}

TEST(KernelChildren, EachChildsEndIsToldWithTheStageItReached) {
    static_assert(kDriverEndedExitCode == 3, "a row plays a child whose driver ended it");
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
        {"echo built >&3; echo first >&3; exit 4", true,
         "kernel compiler 0 exited with code 4 while it compiled the other first renders' kernels"},
        {"exit 3", false, // kDriverEndedExitCode
         "kernel compiler 0 exited with code 3; its driver ended it inside a compile, as it does when its cache "
         "folder's disk is full while it built the program"},
        {"echo built >&3; echo first >&3; echo done >&3; exit 1", true, "kernel compiler 0 exited with code 1 after its work"},
        {"echo built >&3; echo first >&3; echo done >&3; kill -KILL $$", true,
         "kernel compiler 0 was ended by signal 9 (Killed) after its work"},
        {"printf bu >&3; exit 0", false, "kernel compiler 0 exited with code 0 while it built the program"},
    };
    test::StepBound bound("the first child's start");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string of = std::string(" with the child `") + c.script + "`";
        KernelChildren children(script(c.script), kLabel, {});
        bound.next(kProgram + of);
        EXPECT_EQ(children.waitForProgram(), c.built);
        bound.next(kFirstPicture + of);
        children.waitForFirstPicture();
        bound.next(kAll + of);
        children.waitForAll();
        EXPECT_EQ(joined(children.failures()), c.failure.empty() ? "" : c.failure + "\n");
        bound.next(kEnd + of);
    }
    bound.next("the start of a missing program");
    KernelChildren missing({"/nonexistent/lumivant-kernels", {}}, kLabel, {});
    bound.next(std::string(kProgram) + " with a missing program");
    EXPECT_FALSE(missing.waitForProgram());
    bound.next(kEnd);
    EXPECT_EQ(joined(missing.failures()), "kernel compiler 0 could not be started: No such file or directory\n");
}

// A child's end is its own: one that dies (a crash, an out-of-memory kill) while what it started
// holds its progress and input (a driver's linker, a shell's command; here one waiting for the input
// the owner holds) has ended at once, with the stage it reached, and what it left running is killed.
TEST(KernelChildren, AChildEndsWithItsOwnDeathAndWhatItLeftRunningIsKilled) {
    test::StepBound bound("the child's start");
    const fs::path left = test::makeTempDir("kernel-children-left") / "pid";
    KernelChildren children(script("echo built >&3; exec 4<&0; cat <&4 > /dev/null & echo $! > '" + left.string() +
                                   "'; kill -KILL $$"),
                            kLabel, {});
    bound.next(std::string(kAll) + " while what it started holds its pipes");
    children.waitForAll();
    EXPECT_EQ(joined(children.failures()),
              "kernel compiler 0 was ended by signal 9 (Killed) while it compiled the first picture's kernels\n");
    pid_t pid = 0;
    std::ifstream(left) >> pid;
    ASSERT_GT(pid, 0);
    bound.next("the end of what the child left running, its input still held");
    while (runs(pid)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    bound.next(kEnd);
}

// The first picture waits for every child's share of it, and for nothing more. Children held on a
// lock the test holds cannot have gone past it.
TEST(KernelChildren, TheFirstPictureWaitsForEveryChildsShareOfItOnly) {
    test::StepBound bound("the children's start");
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
    bound.next(kProgram);
    ASSERT_TRUE(past.waitForProgram());
    bound.next(std::string(kFirstPicture) + " while every child is held after its share");
    past.start(2);
    auto pastFirst = std::async(std::launch::async, [&] { past.waitForFirstPicture(); });
    auto pastAll = std::async(std::launch::async, [&] { past.waitForAll(); });
    EXPECT_TRUE(endsWithin(pastFirst, std::chrono::minutes(1))) << "the first picture waited for the rest";

    // One child (the one that makes the folder "slow" among the claims) held before its share of it.
    KernelChildren before(script("echo built >&3; if mkdir \"$4/slow\" 2>/dev/null; then " + hold + "; fi; echo first >&3; " +
                                 hold + "; echo done >&3"),
                          kLabel, {});
    bound.next(kProgram);
    ASSERT_TRUE(before.waitForProgram());
    bound.next("the other children's start");
    before.start(2);
    auto beforeFirst = std::async(std::launch::async, [&] { before.waitForFirstPicture(); });
    EXPECT_FALSE(endsWithin(beforeFirst, std::chrono::milliseconds(200)))
        << "the first picture was ready before a child's share of it";
    EXPECT_FALSE(endsWithin(pastAll, std::chrono::milliseconds(0))) << "the wait for every child ended while they ran";

    ASSERT_EQ(::flock(held, LOCK_UN), 0);
    ::close(held);
    bound.next(std::string(kFirstPicture) + " once the children are let go");
    beforeFirst.get();
    bound.next(std::string(kAll) + " once the children are let go");
    pastAll.get();
    before.waitForAll();
    EXPECT_TRUE(past.failures().empty()) << joined(past.failures());
    EXPECT_TRUE(before.failures().empty()) << joined(before.failures());
    bound.next(kEnd);
}

// The first child ("--build") builds the program at once; the others wait for it. None compiles
// until the owner releases them once it has built its own program: a child's compile that fills the
// driver's disk would end the owner's build with it. A child that ends before the program is built
// lets the others build it once the owner, told of the end, releases them. Children started once
// the owner compiles do not wait.
TEST(KernelChildren, ChildrenCompileOnlyOnceTheOwnerHasBuiltItsProgram) {
    test::StepBound bound("the children's start");
    const fs::path folder = test::makeTempDir("kernel-children-program");
    const fs::path building = folder / "building";
    const int held = ::open(building.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const auto endsWithin = [](auto& wait, std::chrono::milliseconds limit) {
        return wait.wait_for(limit) == std::future_status::ready;
    };
    // $5 is "--build" for the child that builds the program; every child compiles its share once
    // its input ends.
    const auto child = [&](const std::string& build) {
        return script("if [ \"$5\" = --build ]; then " + build + "; echo built >&3; cat > /dev/null; " +
                      "else cat > /dev/null; echo built >&3; fi; echo first >&3; echo done >&3");
    };
    // No child compiles (the first picture does not come) until the owner lets them; then they do.
    const auto compileOnlyOnceLetGo = [&](KernelChildren& children, const std::string& fault) {
        auto first = std::async(std::launch::async, [&] { children.waitForFirstPicture(); });
        EXPECT_FALSE(endsWithin(first, std::chrono::seconds(2))) << fault;
        children.releaseCompilers();
        bound.next(std::string(kFirstPicture) + " once the owner lets them compile");
        first.get();
    };

    KernelChildren waiting(child("flock -s '" + building.string() + "' true"), kLabel, {});
    waiting.start(2);
    auto program = std::async(std::launch::async, [&] { return waiting.waitForProgram(); });
    EXPECT_FALSE(endsWithin(program, std::chrono::milliseconds(200)))
        << "a child said it built the program while the first built it";
    ASSERT_EQ(::flock(held, LOCK_UN), 0);
    ::close(held);
    bound.next(std::string(kProgram) + " once the first child may build it");
    EXPECT_TRUE(program.get());
    compileOnlyOnceLetGo(waiting, "a child compiled before the owner had built its program");
    bound.next(kAll);
    waiting.waitForAll();
    EXPECT_TRUE(waiting.failures().empty()) << joined(waiting.failures());

    bound.next(kEnd);
    KernelChildren afterAbort(child("kill -ABRT $$"), kLabel, {});
    afterAbort.start(2);
    bound.next(std::string(kProgram) + " until the first aborted");
    EXPECT_FALSE(afterAbort.waitForProgram(KernelChildren::Until::anEnd));
    EXPECT_EQ(afterAbort.failures().size(), 1u);
    afterAbort.releaseCompilers(); // the owner's next step: the others build it
    bound.next(std::string(kProgram) + " from the others once the first aborted");
    EXPECT_TRUE(afterAbort.waitForProgram());
    bound.next(std::string(kAll) + " once the first aborted");
    afterAbort.waitForAll();
    EXPECT_EQ(joined(afterAbort.failures()),
              "kernel compiler 0 was ended by signal 6 (Aborted); the driver aborts so when its cache folder's disk is "
              "full while it built the program\n");

    // A builder that ends after its build (its own compile failed) holds the others no less.
    KernelChildren builtThenEnded(child("true; echo built >&3; exit 1"), kLabel, {});
    builtThenEnded.start(2);
    bound.next(std::string(kProgram) + " from a builder that then ends");
    ASSERT_TRUE(builtThenEnded.waitForProgram());
    while (builtThenEnded.failures().empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    compileOnlyOnceLetGo(builtThenEnded, "the builder's end after its build let the others compile before the "
                                         "owner had built its program");

    bound.next("the first child's program, with its input held");
    KernelChildren late(child("true"), kLabel, {});
    ASSERT_TRUE(late.waitForProgram());
    late.releaseCompilers();
    late.start(2);
    bound.next(std::string(kAll) + " of children started once the owner compiles");
    auto lateAll = std::async(std::launch::async, [&] { late.waitForAll(); });
    EXPECT_TRUE(endsWithin(lateAll, std::chrono::minutes(1))) << "a child started after the build waited";
    EXPECT_TRUE(late.failures().empty()) << joined(late.failures());
    bound.next(kEnd);
}

// The real helper that builds the program claims no launch and writes nothing into the driver's
// folder (compiles nothing) once it has built it, until its input ends: its owner builds its own
// program meanwhile.
TEST(KernelChildren, TheRealBuilderCompilesNothingUntilItsInputEnds) {
    gpu_device_cache devices;
    const std::vector<const void*> listed = devices.get_device_list();
    ASSERT_FALSE(listed.empty()) << "no OpenCL device";
    test::StepBound bound("the helper's build of the program");
    {
        const fs::path driverFolder = test::makeTempDir("kernel-children-real-driver");
        const test::EnvironmentSetting driverFolderHere("POCL_CACHE_DIR", driverFolder.string());
        const fs::path temporary = test::makeTempDir("kernel-children-real");
        const test::EnvironmentSetting claimsHere("TMPDIR", temporary.string());
        const auto claimed = [&] {
            std::size_t files = 0;
            for (const auto& folder : fs::directory_iterator(temporary)) {
                files += static_cast<std::size_t>(std::distance(fs::directory_iterator(folder.path()), {}));
            }
            return files;
        };
        const auto driverFiles = [&] {
            std::set<std::string> files;
            for (const auto& file : fs::recursive_directory_iterator(driverFolder)) {
                files.insert(file.path().string() + " " +
                             std::to_string(file.is_regular_file() ? file.file_size() : 0));
            }
            return files;
        };
        KernelChildren children({LUMIVANT_KERNEL_COMPILER_PROGRAM, {}}, gpu_device_cache::device_label(listed.front()),
                                {});
        ASSERT_TRUE(children.waitForProgram()) << joined(children.failures());
        const std::set<std::string> built = driverFiles();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_EQ(claimed(), 0u) << "the helper compiled before its owner had built its program";
        EXPECT_EQ(driverFiles(), built)
            << "the helper wrote into the driver's folder before its owner had built its program";
        children.releaseCompilers();
        bound.next("the helper's first claim once its input ended");
        while (claimed() == 0 && children.failures().empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(children.failures().empty()) << joined(children.failures());
        bound.next("the helper's build of the program");
    }
}

// The real helper started as one of the builder's siblings builds nothing before its input ends:
// it finds the program in the driver's folder once its owner releases it. A builder puts the program
// into a fresh driver folder first; the sibling, held, has told no "built" once it sleeps reading
// its input (one that built at once would have told it before that read), and tells it once its
// input ends. On one core and on two.
struct RealHelper {
    pid_t pid = -1;
    int input = -1;    // its standard input's write end
    int progress = -1; // its descriptor 3's read end

    RealHelper(const std::string& label, const fs::path& claims, bool builds) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<std::string> arguments{LUMIVANT_KERNEL_COMPILER_PROGRAM, "--device", label, "--claims", claims.string()};
        if (builds) arguments.emplace_back("--build");
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], 3);
        if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input = in[1];
        progress = out[0];
    }
    ~RealHelper() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (input >= 0) ::close(input);
        if (progress >= 0) ::close(progress);
    }
    // Once its main thread sleeps in a read of its standard input (read is system call 0 on x86-64,
    // on arm64 63); false when it ends first.
    bool readsItsInput() const {
#if defined(__x86_64__)
        const std::string reading = "0 0x0 ";
#else
        const std::string reading = "63 0x0 ";
#endif
        for (;;) {
            std::string call;
            std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/syscall"), call);
            if (call.empty() || ::waitpid(pid, nullptr, WNOHANG) != 0) return false;
            if (call.starts_with(reading)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Whether it tells "built" within the time.
    bool built(std::chrono::milliseconds within) {
        std::string told;
        const auto until = std::chrono::steady_clock::now() + within;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd ready{progress, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) return false;
            char buffer[64];
            const ssize_t n = ::read(progress, buffer, sizeof buffer);
            if (n <= 0) return false; // it ended
            told.append(buffer, static_cast<std::size_t>(n));
            if (told.find("built\n") != std::string::npos) return true;
        }
    }
};

TEST(KernelChildren, ARealHelperThatIsNotTheBuilderBuildsOnlyOnceItsInputEnds) {
    gpu_device_cache devices;
    const std::vector<const void*> listed = devices.get_device_list();
    ASSERT_FALSE(listed.empty()) << "no OpenCL device";
    const std::string label = gpu_device_cache::device_label(listed.front());
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE && cores.size() < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) cores.push_back(cpu);
    }
    test::StepBound bound("the helpers' start");
    for (const std::size_t count : {std::size_t{1}, cores.size()}) {
        SCOPED_TRACE(std::to_string(count) + " cores");
        // The helpers take this thread's cores.
        cpu_set_t few;
        CPU_ZERO(&few);
        for (std::size_t i = 0; i < count; ++i) CPU_SET(cores[i], &few);
        ASSERT_EQ(::sched_setaffinity(0, sizeof few, &few), 0);
        const struct Restore {
            cpu_set_t& allowed;
            ~Restore() { ::sched_setaffinity(0, sizeof allowed, &allowed); }
        } restore{allowed};
        const fs::path driverFolder = test::makeTempDir("kernel-children-sibling-driver");
        const test::EnvironmentSetting driverFolderHere("POCL_CACHE_DIR", driverFolder.string());
        const fs::path claims = test::makeTempDir("kernel-children-sibling-claims");
        RealHelper builder(label, claims, true);
        ASSERT_GT(builder.pid, 0);
        ASSERT_TRUE(builder.built(std::chrono::minutes(2))) << "the builder did not build the program";
        RealHelper sibling(label, claims, false);
        ASSERT_GT(sibling.pid, 0);
        bound.next("the sibling's read of its input");
        ASSERT_TRUE(sibling.readsItsInput()) << "the sibling ended";
        EXPECT_FALSE(sibling.built(std::chrono::milliseconds(0))) << "the sibling built before its input ended";
        ::close(std::exchange(sibling.input, -1));
        EXPECT_TRUE(sibling.built(std::chrono::minutes(1))) << "the sibling did not build once its input ended";
        bound.next("the helpers' start");
    }
}

// A quit never waits for a compile: the stop ends the waits, and the end of the children kills
// every child still running within the exit's bound: one that ignores a request to end too (a
// driver's handler may hold it up), and what a child started itself, which holds the child's input
// and progress descriptors (a shell's command, a driver's linker).
TEST(KernelChildren, AStopKillsTheChildrenAtOnce) {
    const struct {
        const char* name;
        const char* started; // what each child starts before it tells its share of the first picture
        const char* running; // what it runs then
        int processesEach;
    } cases[] = {
        {"a child ignoring a request to end", "", "exec sleep 600", 1},
        {"a child waiting for a process of its own", "sleep 600 & echo $! >> \"$pids\";", "wait", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::StepBound bound("the children's start");
        const fs::path folder = test::makeTempDir("kernel-children-stop");
        const fs::path pids = folder / "pids";
        std::stop_source stop;
        std::optional<KernelChildren> children;
        children.emplace(script("pids='" + pids.string() + "'; echo $$ >> \"$pids\"; trap '' TERM; " + c.started +
                                " echo built >&3; echo first >&3; " + c.running),
                         kLabel, stop.get_token());
        bound.next(kProgram);
        ASSERT_TRUE(children->waitForProgram());
        children->start(2);
        bound.next(kFirstPicture);
        children->waitForFirstPicture();
        std::thread([&] { stop.request_stop(); }).join();
        bound.next("the end of the wait for every child at the stop");
        children->waitForAll(); // ended by the stop
        bound.next("the kill of the children still running at their end");
        const auto start = std::chrono::steady_clock::now();
        children.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, kExitDeadline / 2); // half the exit's, at most
        bound.next("the test's end");
        std::ifstream in(pids);
        int count = 0;
        for (pid_t pid; in >> pid; ++count) {
            EXPECT_FALSE(runs(pid)) << "process " << pid << " still runs";
        }
        EXPECT_EQ(count, 3 * c.processesEach);
    }
}

// The descriptors this process gives every program it starts: those without close-on-exec.
std::set<int> inheritedDescriptors() {
    std::set<int> inherited;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) inherited.insert(fd);
    }
    return inherited;
}

// A child gets its input and its progress descriptor of this process, and no other of its own (a
// sibling's pipe end held by a child keeps that sibling's input or progress from ending).
TEST(KernelChildren, AChildGetsNoDescriptorButItsInputAndProgress) {
    test::StepBound bound("the children's start");
    const fs::path folder = test::makeTempDir("kernel-children-descriptors");
    std::set<int> allowed = inheritedDescriptors();
    allowed.insert({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO, 3});
    const std::string python = "import os\n"
                               "fds = [int(f) for f in os.listdir('/proc/self/fd')]\n"
                               "fds = [f for f in fds if os.path.exists('/proc/self/fd/%d' % f)]\n"
                               "open('" + folder.string() + "/%d' % os.getpid(), 'w').write(' '.join(map(str, fds)))\n"
                               "os.write(3, b'built\\nfirst\\ndone\\n')\n";
    {
        KernelChildren children(script("cat > /dev/null; exec python3 -c \"" + python + "\""), kLabel, {});
        runTwoToTheirEnd(children, bound);
    }
    int told = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        for (int fd; in >> fd;) {
            EXPECT_TRUE(allowed.contains(fd)) << "descriptor " << fd << " reached child " << entry.path().filename();
        }
        ++told;
    }
    EXPECT_EQ(told, 3);
}

// The helper the variable names; else the one beside the running program, where there is none for
// a test program: then none is started.
TEST(KernelChildren, TheHelperIsTheNamedOneElseTheOneBesideTheProgram) {
    const struct {
        const char* named;
        const char* program;
    } cases[] = {{"/opt/elsewhere/lumivant-kernels", "/opt/elsewhere/lumivant-kernels"}, {"", ""}};
    for (const auto& c : cases) {
        const test::EnvironmentSetting setting("LUMIVANT_KERNEL_COMPILER", c.named);
        const KernelChildCommand command = kernelChildCommand();
        EXPECT_EQ(command.program, c.program) << "named: '" << c.named << "'";
        EXPECT_TRUE(command.arguments.empty());
    }
}

std::vector<pid_t> pidsIn(const fs::path& file) {
    std::vector<pid_t> pids;
    std::ifstream in(file);
    for (pid_t pid; in >> pid;) pids.push_back(pid);
    return pids;
}

// Every thread of every child takes the priority its owner gives, a child started later too; one
// that may not be raised again keeps the lower one and says so. The children have a second thread
// (the driver compiles on threads of its own), held on a lock the test holds.
TEST(KernelChildren, EveryThreadOfEveryChildTakesThePriorityGiven) {
    test::StepBound bound("the children's start");
    const fs::path folder = test::makeTempDir("kernel-children-priority");
    const fs::path pids = folder / "pids";
    const fs::path lock = folder / "lock";
    const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const std::string python = "import fcntl, os, threading\n"
                               "def hold():\n"
                               "    with open('" + lock.string() + "') as f: fcntl.flock(f, fcntl.LOCK_SH)\n"
                               "t = threading.Thread(target=hold)\n"
                               "t.start()\n"
                               "os.write(3, b'built\\nfirst\\n')\n"
                               "t.join()\n"
                               "os.write(3, b'done\\n')\n";
    KernelChildren children(script("echo $$ >> '" + pids.string() + "'; exec python3 -c \"" + python + "\""),
                            kLabel, {});
    bound.next(kProgram);
    ASSERT_TRUE(children.waitForProgram());
    children.start(1);
    bound.next(kFirstPicture);
    children.waitForFirstPicture();
    bound.next("the children's priority");
    test::ConsoleCapture console;
    const int low = niceOf(CompilerPriority::background);
    ASSERT_GT(low, 0);
    EXPECT_EQ(test::threadNices(pidsIn(pids)), std::vector<int>(4, 0));

    children.setPriority(CompilerPriority::background);
    EXPECT_EQ(test::threadNices(pidsIn(pids)), std::vector<int>(4, low));
    EXPECT_NE(console.text().find("Kernel compilers in the background"), std::string::npos) << console.text();
    children.start(1);
    bound.next(std::string(kFirstPicture) + " of a child started in the background");
    children.waitForFirstPicture();
    bound.next("the children's priority");
    EXPECT_EQ(test::threadNices(pidsIn(pids)), std::vector<int>(6, low)) << "a child started in the background";

    children.setPriority(CompilerPriority::normal);
    EXPECT_NE(console.text().find("Kernel compilers at normal priority"), std::string::npos) << console.text();
    const bool mayRaise = test::mayRaisePriority();
    const std::string refusal = "The kernel compilers keep a lower priority";
    EXPECT_EQ(test::threadNices(pidsIn(pids)), std::vector<int>(6, mayRaise ? 0 : low));
    EXPECT_EQ(console.text().find(refusal) != std::string::npos, !mayRaise) << console.text();

    // Without the right (this thread's only, where the process has it) the lower one is kept,
    // said once however often it is refused.
    children.setPriority(CompilerPriority::background);
    {
        const test::WithoutRaisingRight withoutRight;
        children.setPriority(CompilerPriority::normal);
        EXPECT_EQ(test::threadNices(pidsIn(pids)), std::vector<int>(6, low)) << "a child was raised without the right";
        EXPECT_NE(console.text().find(refusal), std::string::npos) << "the refusal was not said:\n" << console.text();
        children.setPriority(CompilerPriority::background);
        children.setPriority(CompilerPriority::normal);
    }
    const std::string text = console.text();
    EXPECT_EQ(text.find(refusal, text.find(refusal) + 1), std::string::npos) << "the refusal was said more than once:\n"
                                                                              << text;

    ASSERT_EQ(::flock(held, LOCK_UN), 0);
    ::close(held);
    bound.next(std::string(kAll) + " once the children are let go");
    children.waitForAll();
    EXPECT_TRUE(children.failures().empty()) << joined(children.failures());
    bound.next(kEnd);
}

long openDescriptors() {
    const fs::directory_iterator fds("/proc/self/fd");
    return std::distance(fs::begin(fds), fs::end(fds));
}

// In a child of the test, alone in its process: the child's progress is its descriptor 3 wherever
// the pipe's end falls in this process, 3 itself too (with the standard input and 3 closed, a pipe
// takes 0 and 3); and the children's end, or a start that fails, keeps no descriptor open.
void startAloneInAProcessAndExit() {
    ::close(STDIN_FILENO);
    ::close(3);
    const long before = openDescriptors();
    bool built = false;
    std::string failures;
    {
        test::StepBound bound("the child's start");
        KernelChildren children(script("echo built >&3; echo first >&3; echo done >&3"), kLabel, {});
        bound.next(kProgram);
        built = children.waitForProgram();
        bound.next(kAll);
        children.waitForAll();
        failures = joined(children.failures());
        bound.next("the start of a missing program");
        KernelChildren missing({"/nonexistent/lumivant-kernels", {}}, kLabel, {});
        missing.waitForAll();
        bound.next(kEnd);
    }
    std::fprintf(stderr, "built %d failures: %s. descriptors kept %ld\n", built, failures.c_str(),
                 openDescriptors() - before);
    std::_Exit(0);
}

TEST(KernelChildrenDeathTest, TheProgressComesFromAPipeEndOn3AndNoDescriptorIsKept) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startAloneInAProcessAndExit(), ::testing::ExitedWithCode(0),
                "built 1 failures: \\. descriptors kept 0\n");
}

// Each launch of a kernel at a work-group size runs once, in the one process that claims it first
// (its compile is done then: a run again would only take the siblings' cores); a size that differs
// in any one of its three sides is a launch of its own, and a claim keeps no descriptor open. In a
// child, as claims hold for the rest of a process; a second claim_in on the folder stands for a
// sibling process.
void claimLaunchesAndExit(const fs::path& folder) {
    const std::size_t local[3] = {16, 16, 1};
    const std::size_t other[3] = {8, 8, 1};
    const std::size_t oneSideOther[][3] = {{8, 16, 1}, {16, 8, 1}, {16, 16, 2}};
    const bool before = launch_claims::claimed(1, "kernel_a", local) && !launch_claims::active();
    const long descriptors = openDescriptors();
    launch_claims::claim_in(folder);
    const bool first = launch_claims::claimed(1, "kernel_a", local) && !launch_claims::claimed(1, "kernel_a", local);
    launch_claims::claim_in(folder); // a sibling
    bool sibling = !launch_claims::claimed(1, "kernel_a", local) && launch_claims::claimed(1, "kernel_a", other) &&
                   launch_claims::claimed(2, "kernel_a", local) && launch_claims::claimed(1, "kernel_b", local) &&
                   !launch_claims::claimed(1, "kernel_a", local) && !launch_claims::claimed(1, "kernel_a", other);
    for (const std::size_t* size : oneSideOther) {
        sibling = launch_claims::claimed(1, "kernel_a", size) && sibling;
    }
    std::fprintf(stderr, "before %d first %d sibling %d descriptors kept %ld\n", before, first, sibling,
                 openDescriptors() - descriptors);
    std::_Exit(0);
}

TEST(LaunchClaimsDeathTest, ALaunchRunsOnlyWhereItWasClaimedFirst) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path folder = test::makeTempDir("launch-claims");
    EXPECT_EXIT(claimLaunchesAndExit(folder), ::testing::ExitedWithCode(0), "before 1 first 1 sibling 1 descriptors kept 0\n");
}

} // namespace
