/*
 * Runs a built program as a separate process on a test screen, inside a home folder of its own,
 * and reports how it ended. A home is prepared with folders and seeded settings, then a run starts
 * the program with an environment pointing there, finds its main window and finally closes it or
 * waits for its exit. Started runs share one list of plain pointers, which lets a wait elsewhere
 * learn that a program ended unasked. A run leaves that list before it is closed, waited for or
 * destroyed, so an expected end is not reported as a surprise.
 */
#include "ProgramRun.h"

#include "Waiting.h"

#include "app/Settings.h"

#include <QProcessEnvironment>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace lumivant::program {

namespace {

// waitForWindow compares titles for equality, so this must match the main window's title exactly.
constexpr const char* kMainTitle = "Lumivant";

// Runs `work` with XDG_DATA_HOME naming the user's data folder, as the program will see it.
template <class Work>
void asUser(const UserHome& home, Work work) {
    const char* before = std::getenv("XDG_DATA_HOME");
    // Copied because the setenv below may invalidate the pointer from getenv. The pointer itself
    // is afterwards only tested for null, which keeps "unset" apart from "set but empty" when
    // restoring.
    const std::string saved = before != nullptr ? before : "";
    ::setenv("XDG_DATA_HOME", home.dataHome().c_str(), 1);
    work();
    if (before != nullptr) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

// The programs started and not yet asked to end.
std::vector<ProgramRun*>& watchedRuns() {
    // The pointers own nothing: start() adds a run and stopWatching() must take it out before the
    // object goes away.
    static std::vector<ProgramRun*> runs;
    return runs;
}

// Keeps the end of the text, counted in bytes. With size 3000, a text of 3500 bytes loses its
// first 500 and gains a leading "...", while one of exactly 3000 comes back unchanged.
std::string lastPart(const std::string& text, std::size_t size) {
    return text.size() > size ? "..." + text.substr(text.size() - size) : text;
}

} // namespace

// Describes the first watched run found to have ended, with the tail of its output and log, or
// returns an empty string while all of them still run. The run stays in the list, so a later call
// describes it again.
std::string unaskedProgramEnd() {
    for (ProgramRun* run : watchedRuns()) {
        if (run->running()) continue;
        run->endReported_ = true;
        std::string words = run->ending() + " while the row waited";
        if (const std::string output = run->outputText(); !output.empty()) {
            words += "; its last output:\n" + lastPart(output, 3000);
        }
        if (const std::string log = run->logText(); !log.empty()) words += "\nthe end of its log:\n" + lastPart(log, 2000);
        return words;
    }
    return "";
}

// A file that is missing or cannot be opened reads as an empty string, which callers treat as
// nothing to show.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Screen::Screen(const std::string& size) : server_(size) {
    // Without a running server there is nothing to connect to, so no session is made.
    if (server_.running()) session_ = std::make_unique<XSession>(server_.name());
}

void UserHome::prepare(const fs::path& folder) const {
    for (const fs::path& dir : {dataHome(), configHome(), cacheHome(), runtimeDir()}) fs::create_directories(dir);
    // XDG_RUNTIME_DIR must be accessible to its owner alone; replace drops any group or other bits
    // that the umask let through.
    fs::permissions(runtimeDir(), fs::perms::owner_all, fs::perm_options::replace);
    // The settings are both constructed and saved inside the call, while XDG_DATA_HOME names this
    // home and not the tester's own.
    asUser(*this, [&] {
        Settings seeded;
        seeded.system.checkForUpdatesAutomatically = false;
        seeded.ui.browser.directory.current = folder.string();
        seeded.save();
    });
}

bool UserHome::installProfiles(const fs::path& program) const {
    QProcess updater;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home().string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(dataHome().string()));
    updater.setProcessEnvironment(environment);
    updater.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const fs::path tool = program.parent_path() / "Contents" / "apps" / "lumivant-profile-updater";
    updater.start(QString::fromStdString(tool.string()), {QStringLiteral("-c"), QString::fromStdString(assets().string())});
    // Blocks for up to five minutes. A tool that cannot start, runs out of time, crashes or exits
    // with a nonzero code gives false.
    return updater.waitForFinished(300000) && updater.exitStatus() == QProcess::NormalExit && updater.exitCode() == 0;
}

ProgramRun::ProgramRun(Screen& screen, ProgramOptions options) : screen_(screen), options_(std::move(options)) {}

ProgramRun::~ProgramRun() {
    // Comes first so that the shared list never holds a pointer to a destroyed run.
    stopWatching();
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(30000);
    }
}

bool ProgramRun::start() {
    const UserHome& home = options_.home;
    fs::create_directories(options_.driverCache);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto set = [&](const char* name, const fs::path& value) {
        environment.insert(QString::fromLatin1(name), QString::fromStdString(value.string()));
    };
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(screen_.display()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    set("HOME", home.home());
    set("XDG_DATA_HOME", home.dataHome());
    set("XDG_CONFIG_HOME", home.configHome());
    set("XDG_CACHE_HOME", home.cacheHome());
    set("XDG_RUNTIME_DIR", home.runtimeDir());
    set("POCL_CACHE_DIR", options_.driverCache);
    // No desktop session: Qt's accessibility bridge would look for a message bus.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("0"));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    // The environment began as a copy of the tester's, so this may be inherited, and Qt would then
    // contact the desktop's session manager.
    environment.remove(QStringLiteral("SESSION_MANAGER"));
    // Applied last, so a test's own values override any set above.
    for (const auto& [name, value] : options_.environment) {
        environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(QString::fromStdString(home.root.string()));
    // A crash leaves its core in the home's root (the working folder), as far as the hard limit allows.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    for (const int core : options_.cores)
        CPU_SET(core, &cores);
    // Runs in the child between fork and exec, so the limits and affinity touch only the program.
    // The core set is captured by value. An empty set means no restriction, and a refused affinity
    // ends the child with 127 instead of letting it run on other cores.
    process_.setChildProcessModifier([cores, restricted = !options_.cores.empty()] {
        rlimit core{};
        if (::getrlimit(RLIMIT_CORE, &core) == 0) {
            core.rlim_cur = core.rlim_max;
            ::setrlimit(RLIMIT_CORE, &core);
        }
        if (restricted && ::sched_setaffinity(0, sizeof cores, &cores) != 0) ::_exit(127);
    });
    // Both streams append to one file, so neither overwrites the other and a second run in the
    // same home keeps the earlier output.
    process_.setStandardOutputFile(QString::fromStdString((home.root / "program.out").string()), QIODevice::Append);
    process_.setStandardErrorFile(QString::fromStdString((home.root / "program.out").string()), QIODevice::Append);
    QStringList arguments;
    for (const std::string& argument : options_.arguments) arguments << QString::fromStdString(argument);
    process_.start(QString::fromStdString(options_.executable.string()), arguments);
    const bool started = process_.waitForStarted(30000);
    // Kept because QProcess reports 0 once the process has ended, and fate() needs the number
    // after that.
    pid_ = process_.processId();
    if (started) watchedRuns().push_back(this);
    return started;
}

// The zero wait lets QProcess notice an exit without an event loop. The state is tested first
// because waitForFinished also returns false for a process already known to be over.
bool ProgramRun::running() { return process_.state() != QProcess::NotRunning && !process_.waitForFinished(0); }

std::optional<TopWindow> ProgramRun::waitForWindow(std::chrono::milliseconds deadline) {
    std::optional<TopWindow> found;
    // Two programs on one screen: the window another run found is that program's.
    const auto another = [this](std::uint32_t id) {
        return std::any_of(watchedRuns().begin(), watchedRuns().end(),
                           [&](const ProgramRun* run) { return run != this && run->main_ == id; });
    };
    waitUntil(
        [&] {
            for (const TopWindow& window : screen_.x().topWindows()) {
                if (window.title == kMainTitle && window.geometry.width() > 400 && !another(window.id)) found = window;
            }
            return found.has_value();
        },
        deadline, 100ms);
    // Remembered for close() and otherWindows(), and for other runs, which skip this window while
    // this run is watched.
    if (found) main_ = found->id;
    return found;
}

std::vector<TopWindow> ProgramRun::otherWindows() const {
    std::vector<TopWindow> others;
    for (TopWindow& window : screen_.x().topWindows()) {
        if (window.id != main_) others.push_back(std::move(window));
    }
    return others;
}

void ProgramRun::stopWatching() { std::erase(watchedRuns(), this); }

// Gives a code only for a normal exit seen within the deadline; both a timeout and a death by
// signal give nullopt.
std::optional<int> ProgramRun::waitForExit(std::chrono::milliseconds deadline) {
    stopWatching();
    if (!process_.waitForFinished(static_cast<int>(deadline.count()))) return std::nullopt;
    if (process_.exitStatus() != QProcess::NormalExit) return std::nullopt;
    return process_.exitCode();
}

std::optional<int> ProgramRun::close(std::chrono::milliseconds deadline) {
    stopWatching();
    if (process_.state() == QProcess::NotRunning) return waitForExit(0ms);
    // With no main window found there is nothing to ask, so the program just gets the deadline to
    // end by itself.
    if (main_ != 0) screen_.x().requestClose(main_);
    std::optional<int> code = waitForExit(deadline);
    // nullopt alone does not tell a timeout from a crash, so the state decides whether there is
    // still something to kill. After a kill the result stays nullopt.
    if (!code && process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(30000);
    }
    return code;
}

std::string ProgramRun::ending() {
    if (running()) return "";
    if (process_.exitStatus() == QProcess::NormalExit) {
        return "the program ended with exit code " + std::to_string(process_.exitCode());
    }
    // After a crash exit QProcess holds the signal number here, so 9 becomes "signal 9 (SIGKILL:
    // Killed)".
    const int signal = process_.exitCode();
    const char* abbreviation = ::sigabbrev_np(signal);
    const char* description = ::strsignal(signal);
    return "the program was killed by signal " + std::to_string(signal) + " (" +
           (abbreviation != nullptr ? "SIG" + std::string(abbreviation) : std::string("unknown")) + ": " +
           (description != nullptr ? description : "") + ")";
}

// Adds to ending() where the core went, if a signal killed the program and left one. The folder is
// not created here, and a failed move is told in the words, not thrown.
std::string ProgramRun::fate(const fs::path& keepCoresIn) {
    std::string words = ending();
    if (words.empty() || process_.exitStatus() == QProcess::NormalExit) return words;
    for (const char* name : {"core", "vgcore"}) {
        const fs::path core = options_.home.root / name;
        if (!fs::exists(core)) continue;
        // The process number keeps the cores of different runs apart: process 4321 gives
        // "core-lumivant-4321".
        const fs::path kept = keepCoresIn / ("core-lumivant-" + std::to_string(pid_));
        std::error_code error;
        fs::rename(core, kept, error);
        // A rename cannot cross file systems, so a copy is tried next; it also resets the error,
        // which then speaks for the copy alone.
        if (error) fs::copy_file(core, kept, fs::copy_options::overwrite_existing, error);
        words += error ? "; its core could not be kept: " + error.message() : "; its core is kept in " + kept.string();
    }
    return words;
}

std::string ProgramRun::logText() const { return readFile(options_.home.log()); }
std::string ProgramRun::outputText() const { return readFile(options_.home.root / "program.out"); }

} // namespace lumivant::program
