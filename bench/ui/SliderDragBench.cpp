// A user's drag over a slider of a tool panel, on a real X server: a column of sixteen slider
// rows (as the tools stack them) on a private Xvfb, the process and the server kept to two cores.
// One iteration is a scripted drag of 300 moves across one slider's track, each move delivered as
// the window system delivers it, then painted and synchronised with the server before the next.
// Counters: "moves_per_s" (wall clock, server included; wanted: 60 or more), "gui_ms_per_move"
// (CPU time of the GUI thread per move; wanted: 2 ms or less) and "paints_per_move" (the slider's
// paint events, about one: every move is drawn).
#include "commands/CommandContainer.h"
#include "commands/handlers/CommandTables.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/SliderTextInput.h"

#include "support/WidgetEvents.h"
#include "support/TwoCores.h"
#include "XvfbApplication.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using namespace lumivant;

constexpr int kRows = 16;
constexpr int kMoves = 300;

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Panel {
    QWidget window;
    std::vector<SliderTextInput*> rows;
    float committed = 0.0f; // what a tool would read on each report
};

// The process-wide application on the private server, and the panel shown on it.
Panel& panel() {
    static Panel* const shown = [] {
        bench::keepToTwoCores(); // the server it starts too
        bench::startStyledApplicationOnXvfb("bench_ui_slider_drag", "1280x1024x24");
        CommandContainer::installTables(commands::addAllCommandsTo);

        auto* made = new Panel;
        auto* column = new QVBoxLayout(&made->window);
        column->setSpacing(12);
        for (int i = 0; i < kRows; ++i) {
            auto* row = new SliderTextInput(QStringLiteral("Setting %1").arg(i + 1));
            column->addWidget(row);
            row->setup(-100.0f, 100.0f, 0.0f, 0.0f);
            row->setValue(static_cast<float>(i * 10 - 80));
            QObject::connect(row, &SliderTextInput::valueAction, row,
                             [made, row](bool, bool) { made->committed = row->value(); });
            made->rows.push_back(row);
        }
        made->window.resize(320, 900);
        made->window.show();
        if (!QTest::qWaitForWindowExposed(&made->window)) {
            std::fprintf(stderr, "the panel was not shown\n");
            std::exit(1);
        }
        QTest::qWait(200);
        return made;
    }();
    return *shown;
}

void BM_DragAcrossASliderOfSixteenRows(benchmark::State& state) {
    Panel& p = panel();
    Slider& slider = *p.rows[kRows / 2]->slider();
    const double width = slider.width();
    bench::PaintCounter painted;
    slider.installEventFilter(&painted);
    double moved = 0.0, cpuMs = 0.0, wallMs = 0.0;
    for (auto _ : state) {
        bench::deliverMouse(slider, QEvent::MouseButtonPress, {5.0, 5.0}, Qt::LeftButton);
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMs();
        for (int i = 0; i < kMoves; ++i) {
            // Across the track and back, one or two pixels a move.
            const double t = static_cast<double>(i) / (kMoves - 1);
            const double x = 5.0 + (width - 10.0) * (t < 0.5 ? 2.0 * t : 2.0 - 2.0 * t);
            bench::deliverMouse(slider, QEvent::MouseMove, {x, 5.0}, Qt::LeftButton);
            QApplication::processEvents(); // the repaint and its flush to the server
            QGuiApplication::sync();       // until the server has drawn it
        }
        cpuMs += threadCpuMs() - cpuStart;
        wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        moved += kMoves;
        bench::deliverMouse(slider, QEvent::MouseButtonRelease, {5.0, 5.0}, Qt::NoButton);
        QApplication::processEvents();
        QTest::qWait(350); // the next press is no double press
    }
    benchmark::DoNotOptimize(p.committed);
    state.counters["moves_per_s"] = moved / (wallMs / 1e3);
    state.counters["gui_ms_per_move"] = cpuMs / moved;
    state.counters["wall_ms_per_move"] = wallMs / moved;
    state.counters["paints_per_move"] = static_cast<double>(painted.paints) / moved;
}
BENCHMARK(BM_DragAcrossASliderOfSixteenRows)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
