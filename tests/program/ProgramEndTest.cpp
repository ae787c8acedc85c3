// The driver's waits when the program ends under them: a crash or an exit while a row waits for
// what can no longer come. Each wait stops at once and names how the program ended, with what it
// wrote last; before, every later wait of the row ran to its own deadline (one row waited more than
// a quarter of an hour with its program gone). The program is ended by the test while the driver
// waits, never shown a window: each case costs one start.
#include "ProgramRows.h"

#include <csignal>
#include <sys/types.h>

namespace lumivant::program::rows {
namespace {

// Far beyond the moment a killed program is gone: a wait that runs to it missed the end.
constexpr auto kMissedEnd = 60s;

} // namespace

TEST_F(ProgramRows, EveryWaitStopsAtTheProgramsEndAndNamesHowItEnded) {
    // `end` sends the program its signal (once); each wait is for something that never comes.
    using Wait = std::function<void(ProgramRun&, ScreenWatch&, const std::function<void()>& end)>;
    const Wait condition = [](ProgramRun&, ScreenWatch&, const std::function<void()>& end) {
        waitUntil([&] { end(); return false; }, kMissedEnd);
    };
    const struct {
        const char* wait;
        int signal; // 0: the program ends by itself
        Wait waitFor;
        std::vector<std::string> named; // in the failure
    } cases[] = {
        {"a condition", SIGSEGV, condition, {"signal 11 (SIGSEGV"}},
        {"a condition, the program killed", SIGKILL, condition, {"signal 9 (SIGKILL"}},
        {"a condition, the program exiting", 0, condition, {"exit code 3", "its last words"}},
        {"the main window", SIGSEGV,
         [](ProgramRun& program, ScreenWatch&, const std::function<void()>& end) {
             end();
             program.waitForWindow(kMissedEnd);
         },
         {"SIGSEGV"}},
        {"a dialog", SIGKILL,
         [this](ProgramRun&, ScreenWatch&, const std::function<void()>& end) {
             end();
             waitForWindowTitled("Never shown", kMissedEnd);
         },
         {"SIGKILL"}},
        {"a frame", SIGSEGV,
         [](ProgramRun&, ScreenWatch& canvas, const std::function<void()>& end) {
             canvas.watchUntil([&](const QImage&) { end(); return false; }, kMissedEnd);
         },
         {"SIGSEGV"}},
        {"a resting picture", SIGKILL,
         [](ProgramRun&, ScreenWatch& canvas, const std::function<void()>& end) {
             canvas.waitForRest([&](const QImage&) { end(); return false; }, kRest, kMissedEnd);
         },
         {"SIGKILL"}},
        {"the frames that follow", SIGSEGV,
         [](ProgramRun&, ScreenWatch& canvas, const std::function<void()>& end) {
             end();
             canvas.watchFor(kMissedEnd);
         },
         {"SIGSEGV"}},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait);
        user.root = root / ("user-" + std::to_string(number++));
        user.prepare(photos);
        ProgramOptions options;
        options.home = user;
        options.driverCache = root / "driver-cache";
        if (c.signal != 0) {
            options.executable = program();
        } else {
            options.executable = "/bin/sh";
            options.arguments = {"-c", "echo its last words >&2; exit 3"};
        }
        run = std::make_unique<ProgramRun>(screen, options);
        ASSERT_TRUE(run->start());
        const auto pid = static_cast<pid_t>(run->processId());
        ASSERT_GT(pid, 0);
        bool sent = false;
        const auto end = [&] {
            if (c.signal != 0 && !std::exchange(sent, true)) ::kill(pid, c.signal);
        };
        ScreenWatch canvas(x(), screen::kCanvas);
        try {
            c.waitFor(*run, canvas, end);
            ADD_FAILURE() << "the wait ran to its deadline with the program gone";
        } catch (const ProgramEnded& ended) {
            for (const std::string& words : c.named) {
                EXPECT_NE(std::string(ended.what()).find(words), std::string::npos) << ended.what();
            }
        }
        run.reset();
    }
}

} // namespace lumivant::program::rows
