// The editor as a user meets it: the `lumivant` executable started on a private Xvfb (1920 x 1080)
// with a fresh home and a generated 24 MP DNG on its command line, driven only through the window
// system (XTest clicks, keys and a pointer drag) and watched only on the screen (the canvas's pixels).
//
//   first_picture_ms  "Update now" clicked in the first-open question to the first picture on the
//                     canvas (PoCL's kernel cache warm: POCL_CACHE_DIR, else ~/.cache/lumivant-bench-program)
//   undo_ms           Ctrl+Z after the "Cinema Night" preset to the picture without it on the canvas
//   drag_fps          canvas changes a second while "Exposure Comp." is dragged for 3 s with the look
//   settle_ms         release of that drag to the canvas's last change
//   load              the machine's one-minute load average when the run began
// Run it at 8 cores, under `taskset -c 0,1` (the server and the program inherit the affinity), and
// with LUMIVANT_BENCH_BUSY=6 (six busy processes beside it for the whole run). The places clicked
// are those of the default editor layout in a 1820 x 980 main window; the first-open question is
// found by its title.
#include "ProgramRun.h"
#include "Pictures.h"

#include "tools/fixtures/DngWriter.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <X11/keysym.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace lumivant;
using namespace lumivant::program;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double loadAverage() {
    std::ifstream file("/proc/loadavg");
    double load = 0.0;
    file >> load;
    return load;
}

// Places in the main window (its top-left corner at 0, 0).
const QRect kCanvas{380, 100, 1060, 700};
const QPoint kCinemaNight{67, 490};
const QPoint kExposure{1688, 896}; // the handle of "Exposure Comp." at 0
const QPoint kUpdateNow{377, 158}; // in the "Film Profiles Update" question

// The largest channel difference of 16 x 16 block means at which two canvases still show one state:
// the grain a film run draws anew each time averages out, a picture of another crop or State does not.
constexpr double kSameState = 7.0;

// True when the picture has more than a few levels of variation (an image, not a flat canvas).
bool showsAnImage(const QImage& picture) {
    if (picture.isNull()) return false;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const auto* pixels = reinterpret_cast<const QRgb*>(rgb.constBits());
    const qsizetype count = static_cast<qsizetype>(rgb.width()) * rgb.height();
    int lowest = 255, highest = 0;
    for (qsizetype i = 0; i < count; i += 97) {
        lowest = std::min(lowest, qGreen(pixels[i]));
        highest = std::max(highest, qGreen(pixels[i]));
    }
    return highest - lowest > 24;
}

// The largest shown top-level window of that title (the program's window, one of its dialogs); an
// empty rectangle when none is shown.
QRect shownWindow(XSession& x, const std::string& title) {
    QRect largest;
    for (const TopWindow& window : x.topWindows()) {
        const QRect& g = window.geometry;
        if (window.title == title && g.width() * g.height() > largest.width() * largest.height()) largest = g;
    }
    return largest;
}

// What the bench keeps between runs (the driver's kernel cache, the screens of failed runs):
// $XDG_CACHE_HOME/lumivant-bench-program, else ~/.cache/lumivant-bench-program.
fs::path benchCacheFolder() {
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    const fs::path base = !cache.isEmpty() ? fs::path(cache.toStdString())
                                           : fs::path(qEnvironmentVariable("HOME").toStdString()) / ".cache";
    return base / "lumivant-bench-program";
}

struct Run {
    Screen screen{"1920x1080x24"};
    QTemporaryDir folder;
    UserHome user{fs::path(folder.path().toStdString())};
    std::unique_ptr<ProgramRun> program;
    std::vector<std::unique_ptr<QProcess>> busy;
    QRect window;

    ~Run() {
        program.reset();
        for (auto& process : busy) {
            process->kill();
            process->waitForFinished(3000);
        }
    }

    bool start(std::string& error) {
        if (!screen.ready() || !folder.isValid()) {
            error = "no Xvfb or no temporary folder";
            return false;
        }
        if (const char* count = std::getenv("LUMIVANT_BENCH_BUSY")) {
            for (int i = 0; i < std::atoi(count); ++i) {
                busy.push_back(std::make_unique<QProcess>());
                busy.back()->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            }
        }
        // A fresh home without settings: the program asks its first-open question.
        for (const fs::path& dir : {user.dataHome(), user.configHome(), user.cacheHome(), user.runtimeDir()}) {
            fs::create_directories(dir);
        }
        fs::permissions(user.runtimeDir(), fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directories(user.home() / "photos");
        const fs::path photo = user.home() / "photos" / "big.dng";
        fixtures::BayerDngSpec sensor;
        sensor.width = 6000;
        sensor.height = 4000;
        if (!fixtures::writeBayerDng(photo.string(), sensor)) {
            error = "cannot write the DNG";
            return false;
        }
        ProgramOptions options;
        // LUMIVANT_BENCH_PROGRAM: another build of the program, to compare.
        options.executable = qEnvironmentVariableIsSet("LUMIVANT_BENCH_PROGRAM")
                                 ? qEnvironmentVariable("LUMIVANT_BENCH_PROGRAM").toStdString()
                                 : std::string(LUMIVANT_EXECUTABLE);
        options.home = user;
        // PoCL's kernel cache kept warm between runs, in the bench's own cache folder.
        options.driverCache = qEnvironmentVariableIsSet("POCL_CACHE_DIR")
                                  ? qEnvironmentVariable("POCL_CACHE_DIR").toStdString()
                                  : (benchCacheFolder() / "pocl-cache").string();
        options.arguments = {photo.string()};
        program = std::make_unique<ProgramRun>(screen, std::move(options));
        if (!program->start()) {
            error = "the program did not start";
            return false;
        }
        return true;
    }

    // What the program wrote, to see why a run stopped.
    void fail(benchmark::State& state, const char* error) {
        std::fprintf(stderr, "%s", program->outputText().c_str());
        state.SkipWithError(error);
    }

    // The whole screen as a PPM in the bench's own cache folder, to see where a run went wrong.
    void keepScreen(const char* name) {
        const fs::path file = benchCacheFolder() / "screens" / (std::string(name) + ".ppm");
        fs::create_directories(file.parent_path());
        screen.x().grab().save(QString::fromStdString(file.string()));
        std::fprintf(stderr, "screen kept: %s\n", file.c_str());
    }

    QImage canvas() { return screen.x().grab(kCanvas.translated(window.topLeft())); }

    bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > deadline || !program->running()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Until the canvas has not changed for `quiet`; the time of its last change (from `since`).
    double lastChangeBeforeRest(Clock::time_point since, std::chrono::milliseconds quiet = std::chrono::seconds(3)) {
        QImage last = canvas();
        auto changed = Clock::now();
        double lastChange = 0.0;
        const auto deadline = Clock::now() + std::chrono::seconds(180);
        while (Clock::now() - changed < quiet && Clock::now() < deadline) {
            QImage now = canvas();
            if (now != last) {
                changed = Clock::now();
                lastChange = msSince(since);
                last = std::move(now);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return lastChange;
    }
};

void BM_EditorDrivenFromOutside(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_program_editor_driven";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    const double load = loadAverage();
    for (auto _ : state) {
        Run run;
        std::string error;
        if (!run.start(error)) {
            if (run.program) {
                run.fail(state, error.c_str());
            } else {
                state.SkipWithError(error.c_str());
            }
            return;
        }
        XSession& x = run.screen.x();
        QRect question;
        if (!run.waitFor([&] { return !(question = shownWindow(x, "Film Profiles Update")).isEmpty(); },
                         std::chrono::seconds(600))) {
            run.fail(state, "no first-open question");
            return;
        }
        run.window = shownWindow(x, "Lumivant");
        std::fprintf(stderr, "main window %dx%d+%d+%d\n", run.window.width(), run.window.height(), run.window.x(),
                     run.window.y());
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // its buttons painted
        x.click(question.topLeft() + kUpdateNow);
        const auto updateNow = Clock::now();
        // The question stands over the canvas until it closes.
        if (!run.waitFor([&] { return shownWindow(x, "Film Profiles Update").isEmpty() && showsAnImage(run.canvas()); },
                         std::chrono::seconds(300))) {
            run.fail(state, "no picture after \"Update now\"");
            return;
        }
        state.counters["first_picture_ms"] = msSince(updateNow);
        // The raw file shows its reduced decode first; the full one replaces it seconds later.
        run.lastChangeBeforeRest(Clock::now(), std::chrono::seconds(10));

        // The look, then Ctrl+Z back to the picture without it.
        const QImage plain = run.canvas();
        // The picture with the look differs from the plain one in its blocks (not only in grain).
        const auto cinemaNight = [&] {
            x.click(run.window.topLeft() + kCinemaNight);
            const auto clicked = Clock::now();
            const bool shown = run.waitFor([&] { return blockDifference(run.canvas(), plain, 16) >= kSameState; },
                                           std::chrono::seconds(180));
            const double ms = msSince(clicked);
            run.lastChangeBeforeRest(Clock::now());
            return shown ? ms : -1.0;
        };
        const double lookMs = cinemaNight();
        if (lookMs < 0.0) {
            run.keepScreen("editor-driven-no-look");
            run.fail(state, "the preset did not change the picture");
            return;
        }
        state.counters["look_ms"] = lookMs;
        x.movePointer(run.window.topLeft() + kCanvas.topLeft() + QPoint(400, 350));
        x.typeKey(XK_z, kCtrl);
        const auto undo = Clock::now();
        // -1: not back within two minutes (the screen is kept); the drag is measured all the same.
        if (run.waitFor([&] { return blockDifference(run.canvas(), plain, 16) < kSameState; }, std::chrono::seconds(120))) {
            state.counters["undo_ms"] = msSince(undo);
        } else {
            run.keepScreen("editor-driven-undo");
            state.counters["undo_ms"] = -1.0;
        }
        run.lastChangeBeforeRest(Clock::now());
        cinemaNight();

        // The drag: 3 s, the pointer moved every 16 ms, the canvas read as often as it can be.
        const QPoint handle = run.window.topLeft() + kExposure;
        x.movePointer(handle);
        x.pressButton();
        const auto dragStart = Clock::now();
        QImage last = run.canvas();
        int changes = 0;
        auto nextMove = dragStart;
        while (Clock::now() - dragStart < std::chrono::seconds(3)) {
            if (Clock::now() >= nextMove) {
                const double t = msSince(dragStart) / 3000.0;
                x.movePointer(handle + QPoint(static_cast<int>(60.0 * t), 0));
                nextMove += std::chrono::milliseconds(16);
            }
            QImage now = run.canvas();
            if (now != last) {
                ++changes;
                last = std::move(now);
            }
        }
        const double dragMs = msSince(dragStart);
        x.releaseButton();
        const auto released = Clock::now();
        state.counters["drag_fps"] = changes * 1000.0 / dragMs;
        state.counters["settle_ms"] = run.lastChangeBeforeRest(released);
        state.SetIterationTime(dragMs / 1000.0);
    }
    state.counters["load"] = load;
}
BENCHMARK(BM_EditorDrivenFromOutside)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
