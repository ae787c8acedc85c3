#include "session/KernelChildren.h"

#include "app/BackgroundWork.h"
#include "app/Log.h"
#include "app/ProcessCores.h"
#include "session/ChildProcess.h"
#include "session/ClaimsFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lumivant {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kTag = "[Device Man]";
constexpr int kProgressDescriptor = 3;

const char* stageName(KernelChildren::Stage stage) {
    switch (stage) {
    case KernelChildren::Stage::starting:
        return "while it built the program";
    case KernelChildren::Stage::built:
        return "while it compiled the first picture's kernels";
    case KernelChildren::Stage::firstPicture:
        return "while it compiled the other first renders' kernels";
    case KernelChildren::Stage::done:
        break;
    }
    return "after its work";
}

std::string endedHow(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        std::string how = "was ended by signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
        if (signal == SIGABRT) {
            how += "; the driver aborts so when its cache folder's disk is full";
        }
        return how;
    }
    std::string how = "exited with code " + std::to_string(WEXITSTATUS(status));
    if (WEXITSTATUS(status) == kDriverEndedExitCode) {
        how += "; its driver ended it inside a compile, as it does when its cache folder's disk is full";
    }
    return how;
}

// Gives every thread of the process the nice value (a thread's own; a thread made later takes its
// maker's); 0, or the first refusal's errno. Threads that end meanwhile are no refusal.
int renice(pid_t pid, int nice) {
    int refusal = 0;
    const auto set = [&](id_t id) {
        if (::setpriority(PRIO_PROCESS, id, nice) != 0 && errno != ESRCH && refusal == 0) refusal = errno;
    };
    std::error_code error;
    fs::directory_iterator task(fs::path("/proc") / std::to_string(pid) / "task", error);
    if (error) {
        set(static_cast<id_t>(pid));
        return refusal;
    }
    for (; !error && task != fs::directory_iterator(); task.increment(error)) {
        set(static_cast<id_t>(std::strtol(task->path().filename().c_str(), nullptr, 10)));
    }
    return refusal;
}
} // namespace

struct KernelChildren::Shared {
    struct Child {
        Stage stage = Stage::starting;
        bool ended = false;
        std::string failure; // how it ended before "done"
        pid_t pid = 0;       // while it runs and is not reaped
    };
    std::mutex mutex;
    std::condition_variable_any changed;
    std::vector<Child> children;
    fs::path claims;
    std::vector<BackgroundJob> jobs;
    // The write ends of the children's standard inputs, closed (so their inputs end) once released.
    bool released = false;
    std::vector<int> held;
    CompilerPriority priority = CompilerPriority::normal;
    bool refusalLogged = false;

    // Under the mutex: a child has built the program.
    bool programBuilt() const {
        return std::any_of(children.begin(), children.end(),
                           [](const Child& child) { return child.stage >= Stage::built; });
    }
    // Under the mutex.
    void applyPriority(pid_t pid) {
        const int refusal = renice(pid, niceOf(priority));
        if (refusal != 0 && !std::exchange(refusalLogged, true)) {
            log(levels::warning, kTag, "The kernel compilers keep a lower priority:", std::strerror(refusal));
        }
    }
    void running(std::size_t index, pid_t pid) {
        std::lock_guard lock(mutex);
        children[index].pid = pid;
        if (priority != CompilerPriority::normal) applyPriority(pid);
    }
    // Before it is reaped: its pid may be another process's after that.
    void reaping(std::size_t index) {
        std::lock_guard lock(mutex);
        children[index].pid = 0;
    }

    // Keeps a child's input open until release; closes it at once when released already.
    void hold(int fd) {
        {
            std::lock_guard lock(mutex);
            if (!released) {
                held.push_back(fd);
                return;
            }
        }
        ::close(fd);
    }
    // Closes the inputs held.
    void release() {
        std::vector<int> ends;
        {
            std::lock_guard lock(mutex);
            released = true;
            ends.swap(held);
        }
        for (const int fd : ends) {
            ::close(fd);
        }
    }

    void advance(std::size_t index, Stage stage) {
        {
            std::lock_guard lock(mutex);
            children[index].stage = std::max(children[index].stage, stage);
        }
        changed.notify_all();
    }
    void end(std::size_t index, std::string failure) {
        {
            std::lock_guard lock(mutex);
            children[index].ended = true;
            children[index].failure = std::move(failure);
        }
        changed.notify_all();
    }
};

namespace {

// Reads the child's progress lines until the child itself has ended (it is not reaped), telling each
// line as it comes.
// What it started may hold the pipe after a death of its own (a crash, an out-of-memory kill that
// leaves a driver's linker or a shell's command running): the child's end never waits for theirs.
// The pipe's end read here does not block: what the child wrote before its end is there at once.
template <class Told>
void readProgress(int progress, const ChildProcess& child, Told told) {
    std::string pending;
    // Reads what is there now; false at the pipe's end (every holder has closed it).
    const auto take = [&] {
        char buffer[256];
        for (;;) {
            const ssize_t n = ::read(progress, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno == EAGAIN;
            if (n == 0) return false;
            pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                told(std::string_view(pending.data(), end));
            }
        }
    };
    pollfd watched[2] = {{progress, POLLIN, 0}, {child.endDescriptor(), POLLIN, 0}};
    const bool endPolled = watched[1].fd >= 0;
    for (bool open = true;;) {
        open = open && take();
        if (child.hasEnded()) {
            if (open) take();
            return;
        }
        if (!open) watched[0].fd = -1; // polled no more
        // Without a descriptor of its end, its end is asked again after a while.
        ::poll(watched, endPolled ? 2 : 1, endPolled ? -1 : 100);
    }
}

// Starts the child with its progress on descriptor 3, reads it until the child ends, and kills the
// child at once when the stop token is raised.
void watchChild(KernelChildren::Shared& shared, std::size_t index, const KernelChildCommand& command,
                const std::string& deviceLabel, std::stop_token stop) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        shared.end(index, std::string("could not be started: ") + std::strerror(errno));
        return;
    }
    if (pipeFds[1] == kProgressDescriptor) { // dup2 onto itself would keep it closed on exec
        const int moved = ::fcntl(pipeFds[1], F_DUPFD_CLOEXEC, kProgressDescriptor + 1);
        ::close(pipeFds[1]);
        pipeFds[1] = moved;
    }
    std::vector<std::string> arguments{command.program};
    arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
    arguments.insert(arguments.end(), {"--device", deviceLabel, "--claims", shared.claims.string()});
    if (index == 0) {
        arguments.emplace_back("--build"); // at once, not at the end of its input
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int inputFds[2];
    if (::pipe2(inputFds, O_CLOEXEC) != 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        shared.end(index, std::string("could not be started: ") + std::strerror(errno));
        return;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], kProgressDescriptor);
    ::posix_spawn_file_actions_adddup2(&actions, inputFds[0], STDIN_FILENO);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ChildProcess::leadsAGroup(attributes); // a kill reaches what it starts, which holds its pipes
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, command.program.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    ::close(inputFds[0]);
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK); // this end only: the child's writes still wait for room
    shared.hold(inputFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        shared.end(index, "could not be started: " + std::string(std::strerror(spawned)));
        return;
    }
    shared.running(index, pid);
    ChildProcess child(pid);
    std::stop_callback killAtStop(stop, [&] { child.signal(SIGKILL); });
    readProgress(pipeFds[0], child, [&](std::string_view line) {
        if (line == "built") shared.advance(index, KernelChildren::Stage::built);
        if (line == "first") shared.advance(index, KernelChildren::Stage::firstPicture);
        if (line == "done") shared.advance(index, KernelChildren::Stage::done);
    });
    ::close(pipeFds[0]);
    // What it left running in its group would build or compile on with nobody to count it.
    child.signal(SIGKILL);
    shared.reaping(index);
    const int status = child.wait();
    KernelChildren::Stage reached;
    {
        std::lock_guard lock(shared.mutex);
        reached = shared.children[index].stage;
    }
    const bool succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0 && reached == KernelChildren::Stage::done;
    shared.end(index, succeeded ? std::string() : endedHow(status) + " " + stageName(reached));
}

} // namespace

KernelChildCommand kernelChildCommand() {
    // Programs that are not installed beside it (tests) name it.
    if (const char* named = std::getenv("LUMIVANT_KERNEL_COMPILER"); named != nullptr && *named != '\0') {
        return {named, {}};
    }
    std::error_code error;
    const fs::path beside = fs::read_symlink("/proc/self/exe", error).parent_path() / "lumivant-kernels";
    if (error || ::access(beside.c_str(), X_OK) != 0) {
        return {};
    }
    return {beside.string(), {}};
}

std::size_t kernelChildCount() {
    return kernelCompilerCount(static_cast<std::size_t>(processCores()));
}

KernelChildren::KernelChildren(const KernelChildCommand& command, const std::string& deviceLabel, std::stop_token stop)
    : shared_(std::make_shared<Shared>()), command_(command), deviceLabel_(deviceLabel), stop_(std::move(stop)) {
    const fs::path temporary = fs::temp_directory_path();
    claims_folders::removeStale(temporary); // left by programs killed outright
    shared_->claims = claims_folders::make(temporary, folderRefusal_);
    start(1);
}

void KernelChildren::start(std::size_t count) {
    for (std::size_t n = 0; n < count; ++n) {
        std::size_t i = 0;
        {
            std::lock_guard lock(shared_->mutex);
            i = shared_->children.size();
            shared_->children.emplace_back();
        }
        if (shared_->claims.empty()) {
            shared_->end(i, "could not be started: no folder for its claims (" + folderRefusal_ + ")");
            continue;
        }
        BackgroundJob job = BackgroundWork::program().start(
            std::string(kTag) + " kernel compiler " + std::to_string(i),
            [shared = shared_, i, command = command_, label = deviceLabel_](std::stop_token stop) {
                watchChild(*shared, i, command, label, stop);
            });
        if (!job.started()) { // the program leaves
            shared_->end(i, "was not started: the program leaves");
        }
        std::lock_guard lock(shared_->mutex);
        shared_->jobs.push_back(std::move(job));
    }
}

KernelChildren::~KernelChildren() {
    std::vector<BackgroundJob> jobs;
    {
        std::lock_guard lock(shared_->mutex);
        jobs = shared_->jobs;
    }
    for (const BackgroundJob& job : jobs) {
        job.requestStop();
    }
    for (const BackgroundJob& job : jobs) {
        job.wait();
    }
    shared_->release();
    if (!shared_->claims.empty()) {
        claims_folders::remove(shared_->claims);
    }
}

bool KernelChildren::waitUntil(Stage stage) {
    std::unique_lock lock(shared_->mutex);
    const auto reached = [stage](const Shared::Child& child) { return child.stage >= stage; };
    shared_->changed.wait(lock, stop_, [&] {
        return std::all_of(shared_->children.begin(), shared_->children.end(),
                           [&](const Shared::Child& child) { return child.ended || reached(child); });
    });
    return std::any_of(shared_->children.begin(), shared_->children.end(), reached);
}

bool KernelChildren::waitForProgram(Until until) {
    const auto ended = [](const Shared::Child& child) { return child.ended; };
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, stop_, [&] {
        const auto& children = shared_->children;
        return shared_->programBuilt() || (until == Until::anEnd ? std::any_of(children.begin(), children.end(), ended)
                                                                 : std::all_of(children.begin(), children.end(), ended));
    });
    return shared_->programBuilt();
}

void KernelChildren::releaseCompilers() { shared_->release(); }

void KernelChildren::waitForFirstPicture() { waitUntil(Stage::firstPicture); }

void KernelChildren::waitForAll() {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, stop_, [&] {
        return std::all_of(shared_->children.begin(), shared_->children.end(),
                           [](const Shared::Child& child) { return child.ended; });
    });
}

void KernelChildren::setPriority(CompilerPriority priority) {
    std::lock_guard lock(shared_->mutex);
    if (std::exchange(shared_->priority, priority) == priority) return;
    log(levels::info, kTag, "Kernel compilers", priority == CompilerPriority::normal ? "at normal priority" : "in the background");
    for (const Shared::Child& child : shared_->children) {
        if (child.pid != 0) shared_->applyPriority(child.pid);
    }
}

std::vector<std::string> KernelChildren::failures() const {
    std::lock_guard lock(shared_->mutex);
    std::vector<std::string> failed;
    for (std::size_t i = 0; i < shared_->children.size(); ++i) {
        const Shared::Child& child = shared_->children[i];
        if (child.ended && !child.failure.empty()) {
            failed.push_back("kernel compiler " + std::to_string(i) + " " + child.failure);
        }
    }
    return failed;
}

} // namespace lumivant
