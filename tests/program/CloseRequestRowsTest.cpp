// Close requests that reach the program while its window is between two states: each is kept and
// answered once the window settles, never dropped. The state is driven, not the timing: a request is
// sent while the editor's question is verifiably on screen, or in one burst with the key that leaves
// the editor while the program is held stopped, so that the program reads both at once.
#include "ProgramRows.h"

#include "app/ExitWait.h"
#include "catalog/KeptCatalogWrites.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

#include <sys/types.h>

using namespace lumivant::program;
using namespace lumivant::program::rows;

namespace {

class CloseRequestRows : public ProgramRows {
protected:
    // An image opened and cropped: leaving the editor asks "Save changes?".
    void openAndCrop(ScreenWatch& canvas) {
        ASSERT_TRUE(writePhotoJpeg(photos / "c0.jpg", 1500, 1000, 83));
        launch(false);
        open(0);
        restingRender(canvas, photos / "c0.jpg", false);
        cropTopLeft(canvas);
        ASSERT_FALSE(restingRender(canvas, photos / "c0.jpg", false, true).isNull()) << "the crop was not shown";
    }

    std::optional<TopWindow> question() { return waitForWindowTitled("Confirmation", kPictureDeadline); }

    // Return answers "Save"; the program then ends within the deadline (the request kept while the
    // question was up quits once the editor is left for the browser).
    void saveEndsTheProgram(const TopWindow& asked) {
        x().focus(asked.id);
        x().typeKey(XK_Return);
        const std::optional<int> code = run->waitForExit(kPictureDeadline);
        EXPECT_EQ(code, std::optional<int>(0)) << "the close request sent while the question was up was lost; "
                                               << windowsShown() << "\n" << run->outputText();
        if (code) {
            EXPECT_NE(run->logText().find("[Window] Close"), std::string::npos) << run->logText();
        }
    }
};

// The window's close asks "Save changes?" while another program holds the catalog; a second close
// request comes while the question is on screen, then the question is answered "Save". The window
// system hands the blocked window that request, and the toolkit dropped it: the program stayed in
// the browser for good. It is the program's: once the editor is left, the program quits.
TEST_F(CloseRequestRows, ACloseRequestMadeWhileTheQuestionIsUpQuitsOnceItIsAnswered) {
    ScreenWatch canvas(x(), screen::kCanvas);
    openAndCrop(canvas);
    CatalogHeldByAnotherProgram other(user.catalog());
    ASSERT_TRUE(other.held());
    x().requestClose(run->mainWindowId());
    const std::optional<TopWindow> asked = question();
    ASSERT_TRUE(asked) << "the close asked nothing; " << windowsShown();
    x().requestClose(run->mainWindowId());
    x().sync();
    saveEndsTheProgram(*asked);
    other.release();
}

// Esc and a close request in one burst, read at once by the program held stopped: Esc asks "Save
// changes?" and the close request comes while the question is up, the editor being left. Answered
// "Save", the editor closes and the program quits (the request was dropped before, and the program
// stayed in the browser).
TEST_F(CloseRequestRows, ACloseRequestSentWithTheKeyThatLeavesTheEditorQuitsOnceTheEditorIsLeft) {
    ScreenWatch canvas(x(), screen::kCanvas);
    openAndCrop(canvas);
    const auto pid = static_cast<pid_t>(run->processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    x().typeKey(XK_Escape);
    x().requestClose(run->mainWindowId());
    x().sync();
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    const std::optional<TopWindow> asked = question();
    ASSERT_TRUE(asked) << "Esc asked nothing; " << windowsShown();
    saveEndsTheProgram(*asked);
}

// A close request kept behind "Save changes?" for 3 s, then "Save": the program quits once the
// editor is left, and its exit still has its waits' time (the deadline runs from the quit, not from
// the request: from the request, it had run out while the question was up and the session's work
// was not waited for).
TEST_F(CloseRequestRows, ACloseKeptBehindTheQuestionForThreeSecondsLeavesTheExitItsWaits) {
    ScreenWatch canvas(x(), screen::kCanvas);
    openAndCrop(canvas);
    x().requestClose(run->mainWindowId());
    const std::optional<TopWindow> asked = question();
    ASSERT_TRUE(asked) << "the close asked nothing; " << windowsShown();
    x().requestClose(run->mainWindowId());
    x().sync();
    std::this_thread::sleep_for(3s);
    saveEndsTheProgram(*asked);
    const std::string log = run->logText();
    const std::string step = "[App] Exit: work stopped, waiting for it ms: ";
    const std::size_t at = log.rfind(step);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_GT(std::atoi(log.c_str() + at + step.size()), 0) << "no time left for the exit's waits:\n" << log;
}

} // namespace

namespace {

// A close request sent to the main window while a first start (an empty driver cache) builds the
// window's workspaces: the build was one block of 4 to 5.6 s on a loaded
// core, and the program ended 7.8 to 19.3 s after the request. The build is held after its first
// workspace until the request has been sent, and after the editor's until the row has looked, as
// long steps hold it: the program builds nothing more and ends within the quit's deadline.
TEST_F(CloseRequestRows, ACloseRequestWhileTheFirstStartBuildsTheWindowEndsTheProgramWithinTheDeadline) {
    const fs::path sent = root / "close-sent";
    const fs::path looked = root / "exit-looked-at";
    environment = {{"LUMIVANT_HOLD_START_AFTER", "browser:" + sent.string() + ",editor:" + looked.string()}};
    launch(true);
    ASSERT_TRUE(waitUntil([&] { return run->logText().find("[Window] Held after browser") != std::string::npos; },
                          kStartDeadline))
        << run->logText();
    // The wait window may already be up: the driver is listed from the first paint, beside the
    // build, and a quick listing makes the manager between two steps. Either way the program
    // ends, its build and its preparation left.
    const auto asked = std::chrono::steady_clock::now();
    x().requestClose(run->mainWindowId());
    x().sync();
    { std::ofstream(sent) << "sent"; }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        kQuitDeadline - (std::chrono::steady_clock::now() - asked));
    const std::optional<int> code = run->waitForExit(left);
    { std::ofstream(looked) << "looked"; }
    EXPECT_EQ(code, std::optional<int>(0)) << "the program did not end within " << kQuitDeadline.count()
                                           << " s of the close request; " << windowsShown() << "\n"
                                           << run->logText();
    if (!code) {
        EXPECT_EQ(run->waitForExit(kPictureDeadline), std::optional<int>(0)) << "the close request was lost";
    }
    EXPECT_NE(run->logText().find("[Window] Close"), std::string::npos) << run->logText();
}

// Where a start is closed: a time after its window showed, or a step the program logs. At a step
// the program is held stopped while the request is sent, so that it reads the request right after
// that step, whatever the machine's speed.
struct ClosePoint {
    const char* name;
    const char* step;                // a line of the program's log; empty: the time alone
    std::chrono::milliseconds after; // after the window showed
    bool coldDriverCache;            // the device prepares the first renders' kernels
};

constexpr ClosePoint kClosePoints[] = {
    {"at once as the window shows", "", 0ms, false},
    {"300 ms after the window showed", "", 300ms, false},
    {"1 s after the window showed", "", 1000ms, false},
    {"2.5 s after the window showed", "", 2500ms, false},
    {"5 s after the window showed", "", 5000ms, false},
    {"while the kept changes are stored", "Storing catalog changes kept at the last exit", 0ms, false},
    {"as the first folder lists and its thumbnails load", "[Window] Initialized", 0ms, false},
    {"while the device prepares", "Compiling the first renders' GPU kernels", 0ms, true},
};

// Whether the log holds the line after the banner of the program's last start (the log goes on
// from one start to the next, and a start may begin it anew).
bool loggedSinceLastStart(const std::string& log, const std::string& line) {
    const std::size_t start = log.rfind("Lumivant app constructing");
    return start != std::string::npos && log.find(line, start) != std::string::npos;
}

// A start that stores catalog changes kept at the last exit (another program held the catalog then),
// on one core, closed at several points while its window is still being built: each ends with exit
// code 0 (one such quit ended in a segmentation fault), and no change is lost (stored, or kept
// again for the next start).
TEST_F(CloseRequestRows, AStartThatStoresKeptChangesEndsCleanlyWhereverItIsClosed) {
    ScreenWatch canvas(x(), screen::kCanvas);
    openAndCrop(canvas);
    CatalogHeldByAnotherProgram other(user.catalog());
    ASSERT_TRUE(other.held());
    x().requestClose(run->mainWindowId());
    const std::optional<TopWindow> asked = question();
    ASSERT_TRUE(asked) << "the close asked nothing; " << windowsShown();
    x().focus(asked->id);
    x().typeKey(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return !editorShown(); }, kPictureDeadline)) << "the editor did not close";
    ASSERT_EQ(run->close(60s), std::optional<int>(0)) << run->logText();
    ASSERT_TRUE(other.release());
    run.reset();
    const fs::path catalogFolder = user.catalog().parent_path();
    ASSERT_FALSE(lumivant::keptWritesFiles(catalogFolder.string()).empty()) << "no change was kept at the exit";
    const fs::path saved = root / "catalog-with-kept-changes";
    fs::copy(catalogFolder, saved, fs::copy_options::recursive);

    int started = 0;
    for (const ClosePoint& point : kClosePoints) {
        SCOPED_TRACE(std::string("closed ") + point.name);
        fs::remove_all(catalogFolder);
        fs::copy(saved, catalogFolder, fs::copy_options::recursive);
        ProgramOptions options;
        options.executable = program();
        options.home = user;
        options.driverCache = point.coldDriverCache ? root / ("driver-cache-" + std::to_string(++started))
                                                    : fs::path(std::getenv("POCL_CACHE_DIR"));
        options.cores = {0};
        const std::string step = point.step;
        run = std::make_unique<ProgramRun>(screen, options);
        ASSERT_TRUE(run->start());
        ASSERT_TRUE(run->waitForWindow(kStartDeadline)) << run->outputText();
        if (!step.empty()) {
            ASSERT_TRUE(waitUntil([&] { return loggedSinceLastStart(run->logText(), step); }, kStartDeadline, 5ms))
                << "the start did not come to the step; " << run->logText();
            const auto pid = static_cast<pid_t>(run->processId());
            ASSERT_EQ(::kill(pid, SIGSTOP), 0);
            x().requestClose(run->mainWindowId());
            x().sync();
            ASSERT_EQ(::kill(pid, SIGCONT), 0);
        }
        std::this_thread::sleep_for(point.after);
        const std::optional<int> code = run->close(kPictureDeadline);
        EXPECT_EQ(code, std::optional<int>(0)) << run->ending() << "\n" << run->outputText();
        const bool stored = editedPaths(user.catalog()) == std::vector{(photos / "c0.jpg").string()};
        EXPECT_TRUE(stored || !lumivant::keptWritesFiles(catalogFolder.string()).empty()) << "the kept edit was lost";
        run.reset();
        if (HasFailure()) break;
    }
}

// Threads that keep one processor busy while they live, as other programs load a machine.
class BusyCore {
public:
    BusyCore(int core, int threads) {
        for (int i = 0; i < threads; ++i) {
            spinners_.emplace_back([this, core] {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(core, &set);
                pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyCore() {
        stop_ = true;
        for (std::thread& spinner : spinners_) spinner.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

// The exit's steps the last start logged, in order, without their figures ("ms ...").
std::vector<std::string> exitSteps(const std::string& log) {
    std::vector<std::string> steps;
    const std::size_t start = log.rfind("Lumivant app constructing");
    std::istringstream lines(log.substr(start == std::string::npos ? 0 : start));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("[App] Exit");
        if (at == std::string::npos) continue;
        std::string step = line.substr(at, line.find(" ms", at) - at);
        step.erase(step.find_last_not_of(' ') + 1);
        steps.push_back(step);
    }
    return steps;
}

// A quit in the browser on one core loaded four times over, and on every core of a quiet machine:
// the exit takes the same steps and leaves the same way (it tore the services down where the
// deadline still held them, a quiet machine, and left without them elsewhere). A first start
// compiles the first renders' kernels; the two quits follow warm starts with nothing left to do.
TEST_F(CloseRequestRows, TheExitTakesTheSameStepsOnALoadedCoreAndOnAQuietMachine) {
    ASSERT_TRUE(writePhotoJpeg(photos / "s0.jpg", 900, 600, 91));
    const auto startDone = [&] {
        const std::string log = run->logText();
        return loggedSinceLastStart(log, "[Window] Initialized") &&
               (!loggedSinceLastStart(log, "Compiling the first renders' GPU kernels") ||
                loggedSinceLastStart(log, "[Device Man] GPU kernels compiled:"));
    };
    const auto quitInTheBrowser = [&] {
        EXPECT_TRUE(waitUntil(startDone, kStartDeadline)) << run->logText();
        EXPECT_EQ(run->close(kPictureDeadline), std::optional<int>(0)) << run->logText();
        return exitSteps(run->logText());
    };
    const auto startOn = [&](std::vector<int> onCores) {
        ProgramOptions options;
        options.executable = program();
        options.home = user;
        options.driverCache = std::getenv("POCL_CACHE_DIR");
        options.cores = std::move(onCores);
        run = std::make_unique<ProgramRun>(screen, options);
        ASSERT_TRUE(run->start());
        ASSERT_TRUE(run->waitForWindow(kStartDeadline)) << run->outputText();
    };
    launch(false);
    quitInTheBrowser();
    run.reset();
    std::vector<std::string> loaded;
    {
        const BusyCore busy(0, 4);
        ASSERT_NO_FATAL_FAILURE(startOn({0}));
        loaded = quitInTheBrowser();
    }
    run.reset();
    ASSERT_NO_FATAL_FAILURE(startOn({}));
    const std::vector<std::string> quiet = quitInTheBrowser();
    EXPECT_EQ(loaded, quiet);
    EXPECT_FALSE(quiet.empty());
    if (!quiet.empty()) {
        EXPECT_EQ(quiet.back(), lumivant::kTeardownAtExit ? "[App] Exit: the services' teardown" : "[App] Exit: leaving");
    }
}

} // namespace
