// The crop editor over a 24 MP source on two cores, on a private Xvfb, each move with its repaint:
// a move of a rotate drag (wanted: 16 ms or less; it warps a display-sized copy), the release that
// ends it (the full source warped once, reported), and a move of a corner drag (wanted: 2 ms or
// less; rectangles only).
#include "ui/crop/CropEditor.h"

#include "support/TwoCores.h"
#include "support/WidgetEvents.h"
#include "XvfbApplication.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <opencv2/core.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

using namespace lumivant;

CropEditor& editor() {
    static CropEditor* const shown = [] {
        bench::keepToTwoCores();
        bench::startStyledApplicationOnXvfb("bench_ui_crop_editor", "1600x1000x24");
        cv::Mat source(4000, 6000, CV_8UC3);
        cv::randu(source, cv::Scalar::all(0), cv::Scalar::all(255));
        auto* created = new CropEditor;
        created->resize(1280, 800);
        created->show();
        if (!QTest::qWaitForWindowExposed(created)) std::fprintf(stderr, "the editor was never shown\n");
        created->setImage(source);
        CropSettings settings;
        settings.crop = {0.2, 0.2, 0.6, 0.6};
        created->setSettings(settings);
        QApplication::processEvents();
        return created;
    }();
    return *shown;
}

void send(QEvent::Type type, QPointF at, Qt::MouseButtons held) { bench::deliverMouse(editor(), type, at, held); }

// Every timed step must have been drawn.
struct Painted {
    Painted() { editor().installEventFilter(&counter); }
    ~Painted() { editor().removeEventFilter(&counter); }
    void report(benchmark::State& state) const {
        state.counters["paints_per_step"] = double(counter.paints) / double(state.iterations());
    }
    bench::PaintCounter counter;
};

// A point outside the rectangle on a circle about the centre.
QPointF onCircle(double degrees) {
    const QPointF c(editor().width() / 2.0, editor().height() / 2.0);
    const double a = degrees * std::numbers::pi / 180.0;
    return c + QPointF(380 * std::cos(a), 380 * std::sin(a));
}

template <class Step>
double timed(Step step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    QApplication::processEvents(); // the repaint
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_RotateDragMove(benchmark::State& state) {
    Painted painted;
    send(QEvent::MouseButtonPress, onCircle(-90), Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        const QPointF at = onCircle(-90 + (++step % 20));
        state.SetIterationTime(timed([&] { send(QEvent::MouseMove, at, Qt::LeftButton); }));
    }
    painted.report(state);
    send(QEvent::MouseButtonRelease, onCircle(-90), Qt::NoButton);
}
BENCHMARK(BM_RotateDragMove)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_RotateDragRelease(benchmark::State& state) {
    Painted painted;
    for (auto _ : state) {
        send(QEvent::MouseButtonPress, onCircle(-90), Qt::LeftButton);
        send(QEvent::MouseMove, onCircle(-85), Qt::LeftButton);
        QApplication::processEvents();
        state.SetIterationTime(timed([&] { send(QEvent::MouseButtonRelease, onCircle(-85), Qt::NoButton); }));
    }
    painted.report(state); // the move before each release is drawn too
}
BENCHMARK(BM_RotateDragRelease)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CornerDragMove(benchmark::State& state) {
    Painted painted;
    CropSettings settings;
    settings.crop = {0.2, 0.2, 0.6, 0.6};
    editor().setSettings(settings);
    const QPointF corner = editor().cropRect().bottomRight();
    send(QEvent::MouseButtonPress, corner, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        ++step;
        const QPointF at = corner - QPointF(step % 40, step % 30);
        state.SetIterationTime(timed([&] { send(QEvent::MouseMove, at, Qt::LeftButton); }));
    }
    painted.report(state);
    send(QEvent::MouseButtonRelease, corner, Qt::NoButton);
}
BENCHMARK(BM_CornerDragMove)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
