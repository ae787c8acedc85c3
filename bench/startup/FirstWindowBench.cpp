// Time from launching the application to its first painted window: the `lumivant` executable
// started on a private Xvfb with LUMIVANT_FIRST_PAINT_PROBE set (the main window, once drawn,
// writes "first paint" and quits), timed from the launch to that line. Warm start: the untimed
// first launch fills the application's folders (a private HOME for the whole run), the page cache
// and PoCL's kernel cache; every timed launch finds them. "ms" is the mean launch, "best_ms" the
// quickest. Run under taskset -c 0,1 for the two-core figure (the server and the application
// inherit the affinity). As on a desktop, the launches find a session message bus (a private
// dbus-daemon for the run): without one, Qt's accessibility bridge has libdbus try to start a bus
// daemon while the window is shown (a fork of the whole program and a failing exec of
// dbus-launch), which no desktop session pays.
#include "app/FirstPaintProbe.h"

#include "support/XvfbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

using namespace lumivant;

// A session bus of its own, ended with the run; `address` is empty when none started.
struct SessionBus {
    QProcess daemon;
    QString address;

    SessionBus() {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                      QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted(5000)) return;
        while (!daemon.canReadLine() && daemon.waitForReadyRead(5000)) {
        }
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~SessionBus() {
        daemon.terminate();
        if (!daemon.waitForFinished(3000)) daemon.kill();
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;
};

struct Launcher {
    test::XvfbServer server{"1920x1080x24"};
    SessionBus bus;
    QTemporaryDir home;

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = server.programEnvironment();
        const QString root = home.path();
        environment.insert(QStringLiteral("HOME"), root);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
        environment.insert(QString::fromLatin1(kFirstPaintProbeVariable), QStringLiteral("1"));
        return environment;
    }

    // Milliseconds from the start to the probe's line; negative when the program failed.
    double launch() const {
        QDir(home.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcess program;
        program.setProcessEnvironment(environment());
        program.setProcessChannelMode(QProcess::SeparateChannels);
        const auto start = std::chrono::steady_clock::now();
        program.start(QStringLiteral(LUMIVANT_EXECUTABLE), {});
        QByteArray output;
        while (program.state() != QProcess::NotRunning || program.bytesAvailable() > 0) {
            program.waitForReadyRead(20);
            output += program.readAllStandardOutput();
            if (output.contains(kFirstPaintLine)) {
                const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
                program.waitForFinished(10000);
                return elapsed.count();
            }
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) break;
        }
        program.kill();
        program.waitForFinished();
        std::fprintf(stderr, "no first paint; stderr:\n%s\n", program.readAllStandardError().constData());
        return -1.0;
    }
};

void BM_FirstPaintedWindow_WarmStart(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_startup_first_window";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv); // QProcess's event dispatch
    const Launcher launcher;
    if (!launcher.server.running() || launcher.bus.address.isEmpty() || !launcher.home.isValid()) {
        state.SkipWithError("no Xvfb, no dbus-daemon or no temporary folder");
        return;
    }
    if (launcher.launch() < 0.0) { // the cold launch, untimed
        state.SkipWithError("the application did not paint its window");
        return;
    }
    double total = 0.0, best = std::numeric_limits<double>::max();
    for (auto _ : state) {
        const double ms = launcher.launch();
        if (ms < 0.0) {
            state.SkipWithError("the application did not paint its window");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        total += ms;
        best = std::min(best, ms);
    }
    state.counters["ms"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    state.counters["best_ms"] = best;
}
BENCHMARK(BM_FirstPaintedWindow_WarmStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
