// The editor as a user meets it: the `lumivant` executable started on a private Xvfb (1920 x 1080)
// with a fresh home and a generated 24 MP DNG on its command line, driven only through the window
// system (XTest clicks, keys and a pointer drag) and watched only on the screen (the canvas's pixels).
//
//   first_picture_ms  "Update now" clicked in the first-open question to the first picture on the
//                     canvas (PoCL's kernel cache warm: POCL_CACHE_DIR, else <build>/pocl-cache)
//   undo_ms           Ctrl+Z after the "Cinema Night" preset to the picture without it on the canvas
//   drag_fps          canvas changes a second while "Exposure Comp." is dragged for 3 s with the look
//   settle_ms         release of that drag to the canvas's last change
//   load              the machine's one-minute load average when the run began
// Run it at 8 cores, under `taskset -c 0,1` (the server and the program inherit the affinity), and
// with LUMIVANT_BENCH_BUSY=6 (six busy processes beside it for the whole run). The places clicked
// are those of the default editor layout in a 1820 x 980 main window; the first-open question is
// found by its title.
#include "program/ScreenDriver.h"

#include "support/XvfbServer.h"
#include "tools/fixtures/DngWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace lumivant;
using namespace lumivant::bench;
using Clock = std::chrono::steady_clock;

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
constexpr ScreenRect kCanvas{380, 100, 1060, 700};
constexpr int kCinemaNightX = 67, kCinemaNightY = 490;
constexpr int kExposureX = 1688, kExposureY = 896; // the handle of "Exposure Comp." at 0
constexpr int kUpdateNowX = 377, kUpdateNowY = 158; // in the "Film Profiles Update" question

struct Run {
    test::XvfbServer server{"1920x1080x24"};
    QTemporaryDir home;
    QProcess program;
    std::vector<std::unique_ptr<QProcess>> busy;
    std::unique_ptr<ScreenDriver> screen;
    ScreenRect window;

    ~Run() {
        program.kill();
        program.waitForFinished(10000);
        for (auto& process : busy) {
            process->kill();
            process->waitForFinished(3000);
        }
    }

    QProcessEnvironment environment() const {
        // As a desktop session starts it: nothing of this shell's environment but the search path
        // (the layout of the places clicked is the one of this environment).
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        environment.insert(QStringLiteral("DISPLAY"), QString::fromUtf8(server.name()));
        if (qEnvironmentVariableIsSet("POCL_CACHE_DIR")) {
            environment.insert(QStringLiteral("POCL_CACHE_DIR"), qEnvironmentVariable("POCL_CACHE_DIR"));
        }
        const QString root = home.path();
        environment.insert(QStringLiteral("HOME"), root);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
        if (!environment.contains(QStringLiteral("POCL_CACHE_DIR"))) {
            environment.insert(QStringLiteral("POCL_CACHE_DIR"), QStringLiteral(LUMIVANT_BUILD_DIR "/pocl-cache"));
        }
        return environment;
    }

    bool start(std::string& error) {
        if (!server.running() || !home.isValid()) {
            error = "no Xvfb or no temporary folder";
            return false;
        }
        if (const char* count = std::getenv("LUMIVANT_BENCH_BUSY")) {
            for (int i = 0; i < std::atoi(count); ++i) {
                busy.push_back(std::make_unique<QProcess>());
                busy.back()->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            }
        }
        QDir(home.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(home.path()).mkpath(QStringLiteral("photos"));
        const std::string photo = home.path().toStdString() + "/photos/big.dng";
        fixtures::BayerDngSpec sensor;
        sensor.width = 6000;
        sensor.height = 4000;
        if (!fixtures::writeBayerDng(photo, sensor)) {
            error = "cannot write the DNG";
            return false;
        }
        screen = std::make_unique<ScreenDriver>(server.name());
        program.setProcessEnvironment(environment());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setStandardOutputFile(QProcess::nullDevice());
        // LUMIVANT_BENCH_PROGRAM: another build of the program, to compare.
        const QString executable = qEnvironmentVariableIsSet("LUMIVANT_BENCH_PROGRAM")
                                       ? qEnvironmentVariable("LUMIVANT_BENCH_PROGRAM")
                                       : QStringLiteral(LUMIVANT_EXECUTABLE);
        program.start(executable, {QString::fromStdString(photo)});
        if (!program.waitForStarted(30000) || !screen->connected()) {
            error = "the program did not start";
            return false;
        }
        return true;
    }

    // The whole screen as a PPM beside the run's output, to see where a run went wrong.
    void keepScreen(const char* name) {
        const ScreenPicture all = screen->grab({0, 0, 1920, 1080});
        std::ofstream file(std::string("/tmp/") + name + ".ppm", std::ios::binary);
        file << "P6\n" << all.width << " " << all.height << "\n255\n";
        for (const std::uint32_t p : all.pixels) {
            const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
            file.write(rgb, 3);
        }
    }

    ScreenPicture canvas() {
        return screen->grab({window.x + kCanvas.x, window.y + kCanvas.y, kCanvas.width, kCanvas.height});
    }

    bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > deadline || program.state() == QProcess::NotRunning) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Until the canvas has not changed for `quiet`; the time of its last change (from `since`).
    double lastChangeBeforeRest(Clock::time_point since, std::chrono::milliseconds quiet = std::chrono::seconds(3)) {
        ScreenPicture last = canvas();
        auto changed = Clock::now();
        double lastChange = 0.0;
        const auto deadline = Clock::now() + std::chrono::seconds(180);
        while (Clock::now() - changed < quiet && Clock::now() < deadline) {
            ScreenPicture now = canvas();
            if (now.pixels != last.pixels) {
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
            state.SkipWithError(error.c_str());
            return;
        }
        ScreenRect question;
        if (!run.waitFor([&] { return (question = run.screen->window("Film Profiles Update")).width > 0; },
                         std::chrono::seconds(600))) {
            state.SkipWithError("no first-open question");
            return;
        }
        run.window = run.screen->window("Lumivant");
        std::fprintf(stderr, "main window %dx%d+%d+%d\n", run.window.width, run.window.height, run.window.x, run.window.y);
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // its buttons painted
        run.screen->click(question.x + kUpdateNowX, question.y + kUpdateNowY);
        const auto updateNow = Clock::now();
        // The question stands over the canvas until it closes.
        if (!run.waitFor([&] { return run.screen->window("Film Profiles Update").width == 0 && showsAnImage(run.canvas()); },
                         std::chrono::seconds(300))) {
            state.SkipWithError("no picture after \"Update now\"");
            return;
        }
        state.counters["first_picture_ms"] = msSince(updateNow);
        // The raw file shows its reduced decode first; the full one replaces it seconds later.
        run.lastChangeBeforeRest(Clock::now(), std::chrono::seconds(10));

        // The look, then Ctrl+Z back to the picture without it.
        const ScreenPicture plain = run.canvas();
        // The picture with the look differs from the plain one in its blocks (not only in grain).
        const auto cinemaNight = [&] {
            run.screen->click(run.window.x + kCinemaNightX, run.window.y + kCinemaNightY);
            const auto clicked = Clock::now();
            const bool shown = run.waitFor([&] { return largestBlockDifference(run.canvas(), plain) > 6; },
                                           std::chrono::seconds(180));
            const double ms = msSince(clicked);
            run.lastChangeBeforeRest(Clock::now());
            return shown ? ms : -1.0;
        };
        const double lookMs = cinemaNight();
        if (lookMs < 0.0) {
            run.keepScreen("editor-driven-no-look");
            state.SkipWithError("the preset did not change the picture");
            return;
        }
        state.counters["look_ms"] = lookMs;
        run.screen->moveTo(run.window.x + kCanvas.x + 400, run.window.y + kCanvas.y + 350);
        run.screen->key('z', true);
        const auto undo = Clock::now();
        // -1: not back within two minutes (the screen is kept); the drag is measured all the same.
        if (run.waitFor([&] { return largestBlockDifference(run.canvas(), plain) <= 6; }, std::chrono::seconds(120))) {
            state.counters["undo_ms"] = msSince(undo);
        } else {
            run.keepScreen("editor-driven-undo");
            state.counters["undo_ms"] = -1.0;
        }
        run.lastChangeBeforeRest(Clock::now());
        cinemaNight();

        // The drag: 3 s, the pointer moved every 16 ms, the canvas read as often as it can be.
        const int x0 = run.window.x + kExposureX, y = run.window.y + kExposureY;
        run.screen->moveTo(x0, y);
        run.screen->press();
        const auto dragStart = Clock::now();
        ScreenPicture last = run.canvas();
        int changes = 0;
        auto nextMove = dragStart;
        while (Clock::now() - dragStart < std::chrono::seconds(3)) {
            if (Clock::now() >= nextMove) {
                const double t = msSince(dragStart) / 3000.0;
                run.screen->moveTo(x0 + static_cast<int>(60.0 * t), y);
                nextMove += std::chrono::milliseconds(16);
            }
            ScreenPicture now = run.canvas();
            if (now.pixels != last.pixels) {
                ++changes;
                last = std::move(now);
            }
        }
        const double dragMs = msSince(dragStart);
        run.screen->release();
        const auto released = Clock::now();
        state.counters["drag_fps"] = changes * 1000.0 / dragMs;
        state.counters["settle_ms"] = run.lastChangeBeforeRest(released);
        state.SetIterationTime(dragMs / 1000.0);
    }
    state.counters["load"] = load;
}
BENCHMARK(BM_EditorDrivenFromOutside)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
