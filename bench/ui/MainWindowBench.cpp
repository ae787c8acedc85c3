// The main window and the image viewer on a real X server (a private Xvfb of 1920 x 1080), the
// process and the server kept to two cores:
// - from construction to the completed window (workspaces built, "Initialized"), which includes
//   the 100 ms the window waits before building them; counter "beyond_wait_ms" is the rest;
// - one UIState publication with the window subscribed (the command manager's refresh included;
//   wanted: 2 ms or less);
// - a left-button drag over a 24-megapixel image fitted in a 1600 x 1000 viewer, each move
//   delivered as the window system delivers it, painted and synchronised with the server
//   (counter "repaints_per_s"; wanted: 30 or more).
#include "app/ServiceConnections.h"
#include "app/UIStateStore.h"
#include "ui/MainWindow.h"
#include "ui/views/ImageViewer.h"
#include "ui/widgets/StyleSheet.h"

#include "support/WidgetEvents.h"
#include "support/TwoCores.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace lumivant;

void startUp() {
    static const bool started = [] {
        bench::keepToTwoCores(); // the server it starts too
        auto* server = new test::XvfbServer("1920x1080x24"); // lives until the process ends
        if (!server->running()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            std::exit(1);
        }
        server->becomeProcessDisplay();
        static int argc = 1;
        static char name[] = "bench_ui_main_window";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        loadAppStyleSheet();
        qApp->setStyleSheet(appStyleSheet());
        connectServices();
        return true;
    }();
    (void)started;
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_ConstructionToInitialized(benchmark::State& state) {
    startUp();
    double totalMs = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto window = std::make_unique<MainWindow>();
        window->initialize();
        window->show();
        while (!window->complete()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        QApplication::processEvents(); // the workspaces shown and drawn
        totalMs += msSince(start);
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["beyond_wait_ms"] =
        totalMs / static_cast<double>(state.iterations()) - MainWindow::kCompletionDelayMs;
}
BENCHMARK(BM_ConstructionToInitialized)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PublishUiStateWithTheWindowSubscribed(benchmark::State& state) {
    startUp();
    MainWindow window;
    window.initialize();
    window.show();
    while (!window.complete()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    UIStateStore& store = UIStateStore::instance();
    for (auto _ : state) {
        store.publish();
    }
}
BENCHMARK(BM_PublishUiStateWithTheWindowSubscribed)->Unit(benchmark::kMicrosecond);

void BM_DragOverA24MegapixelImage(benchmark::State& state) {
    startUp();
    constexpr int kMoves = 120;
    QImage image(6000, 4000, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 6000, 4000);
        gradient.setColorAt(0, Qt::darkBlue);
        gradient.setColorAt(1, Qt::yellow);
        painter.fillRect(image.rect(), gradient);
    }
    ImageViewer viewer;
    viewer.resize(1600, 1000);
    viewer.show();
    if (!QTest::qWaitForWindowExposed(&viewer)) {
        state.SkipWithError("the viewer was not shown");
        return;
    }
    viewer.setImage(image, true);
    QApplication::processEvents();
    bench::PaintCounter painted;
    viewer.installEventFilter(&painted);
    double wallMs = 0.0;
    long moves = 0;
    for (auto _ : state) {
        bench::deliverMouse(viewer, QEvent::MouseButtonPress, {400.0, 400.0}, Qt::LeftButton);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= kMoves; ++i) {
            const double x = 400.0 + 3.0 * (i < kMoves / 2 ? i : kMoves - i);
            bench::deliverMouse(viewer, QEvent::MouseMove, {x, 400.0 + i}, Qt::LeftButton);
            QApplication::processEvents(); // the repaint and its flush to the server
            QGuiApplication::sync();       // until the server has drawn it
        }
        wallMs += msSince(start);
        moves += kMoves;
        bench::deliverMouse(viewer, QEvent::MouseButtonRelease, {400.0, 400.0}, Qt::NoButton);
        QApplication::processEvents();
    }
    state.counters["repaints_per_s"] = static_cast<double>(painted.paints) / (wallMs / 1e3);
    state.counters["paints_per_move"] = static_cast<double>(painted.paints) / static_cast<double>(moves);
}
BENCHMARK(BM_DragOverA24MegapixelImage)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
