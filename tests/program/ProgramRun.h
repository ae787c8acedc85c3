#pragma once
// The real program as a user starts it: `lumivant` as its own process on a private X server, with
// its own home (data, settings, caches, runtime folder) and its own OpenCL driver cache. Only the
// window system reaches it (XSession); the files it writes are read back from its home. From its
// start until it is asked to end (close, waitForExit) its end stops every wait (Waiting.h).
#include "XSession.h"

#include "support/XvfbServer.h"

#include <QProcess>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumivant::program {

// The private X server with one client that types, clicks and looks.
class Screen {
public:
    explicit Screen(const std::string& size = "1280x800x24");
    bool ready() const { return server_.running() && session_ && session_->connected(); }
    XSession& x() { return *session_; }
    std::string display() const { return server_.name(); }

private:
    test::XvfbServer server_;
    std::unique_ptr<XSession> session_;
};

// One user's folders below `root`.
struct UserHome {
    std::filesystem::path root;

    std::filesystem::path home() const { return root / "home"; }
    std::filesystem::path dataHome() const { return home() / ".local" / "share"; }
    std::filesystem::path configHome() const { return home() / ".config"; }
    std::filesystem::path cacheHome() const { return home() / ".cache"; }
    std::filesystem::path runtimeDir() const { return root / "runtime"; }
    std::filesystem::path appData() const { return dataHome() / "lumivant" / "com.lumivant.desktop"; }
    std::filesystem::path assets() const { return dataHome() / "lumivant" / "com.lumivant.desktop.v7"; }
    std::filesystem::path log() const { return appData() / "logs" / "lumivant.log"; }
    std::filesystem::path catalog() const { return appData() / "catalog" / "v1" / "catalog.db"; }

    // Makes the folders and a settings file: no update check, the browser in `folder`.
    void prepare(const std::filesystem::path& folder) const;
    // Installs the built-in film profiles as "Update now" does (the updater next to the program).
    bool installProfiles(const std::filesystem::path& program) const;
};

struct ProgramOptions {
    std::filesystem::path executable;
    UserHome home;
    std::filesystem::path driverCache; // POCL_CACHE_DIR
    std::vector<std::string> arguments; // the command line after the program's name
    std::vector<std::pair<std::string, std::string>> environment; // more variables, or others' values
    std::vector<int> cores; // the processors it may run on (as under taskset); empty: the test's own
};

class ProgramRun {
public:
    ProgramRun(Screen& screen, ProgramOptions options);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool start();
    bool running();
    // The main window once it is mapped (titled "Lumivant"), within the deadline.
    std::optional<TopWindow> waitForWindow(std::chrono::milliseconds deadline);
    // Top-level windows other than the main window (dialogs, message boxes, menus).
    std::vector<TopWindow> otherWindows() const;
    // Asks the main window to close and waits for the exit; the exit code, or nullopt when the
    // program had to be killed.
    std::optional<int> close(std::chrono::milliseconds deadline);
    std::optional<int> waitForExit(std::chrono::milliseconds deadline);

    // How the program ended, in words ("" while it runs): its exit code, or the signal that killed
    // it by number and name.
    std::string ending();
    // The ending, the signal's core file moved into `keepCoresIn`.
    std::string fate(const std::filesystem::path& keepCoresIn);
    // Whether a wait has stopped on the program's end (and reported what it wrote last).
    bool endReported() const { return endReported_; }

    const UserHome& home() const { return options_.home; }
    std::string logText() const;
    std::string outputText() const;
    std::uint32_t mainWindowId() const { return main_; }
    // The program's process id (0 when it is not running), to read its /proc entries.
    qint64 processId() const { return process_.processId(); }

private:
    friend std::string unaskedProgramEnd();
    void stopWatching();

    Screen& screen_;
    ProgramOptions options_;
    QProcess process_;
    qint64 pid_ = 0;
    std::uint32_t main_ = 0;
    bool endReported_ = false;
};

std::string readFile(const std::filesystem::path& path);

} // namespace lumivant::program
