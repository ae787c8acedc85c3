#pragma once
// Input and paint bookkeeping of the widget benchmarks.
#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPointF>
#include <QWidget>

#include <chrono>
#include <thread>
#include <vector>

namespace lumivant::bench {

// A left-button mouse event delivered as the window system's events arrive: spontaneous.
inline void deliverMouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    qApp->notify(&widget, &event);
}

// Counts the paint events of the widget it filters: proof that every move is drawn.
struct PaintCounter : QObject {
    long paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A hand's drag over a slider: a press near its right end, then for `span` one move every
// `period` back and forth over the right half of the track, a few pixels a move, with the GUI
// thread's events run between the moves. The press is not released. Returns the milliseconds
// spent inside each move.
inline std::vector<double> dragBackAndForth(QWidget& slider, std::chrono::milliseconds span,
                                            std::chrono::milliseconds period) {
    using Clock = std::chrono::steady_clock;
    const double width = slider.width();
    std::vector<double> steps;
    deliverMouse(slider, QEvent::MouseButtonPress, {width - 5.0, 5.0}, Qt::LeftButton);
    const auto dragStart = Clock::now();
    for (int i = 0; Clock::now() - dragStart < span; ++i) {
        const auto due = dragStart + i * period;
        while (Clock::now() < due) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        const double t = static_cast<double>(i % 60) / 59.0;
        const double x = width - 5.0 - (width / 2.0) * (t < 0.5 ? 2.0 * t : 2.0 - 2.0 * t);
        const auto start = Clock::now();
        deliverMouse(slider, QEvent::MouseMove, {x, 5.0}, Qt::LeftButton);
        steps.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return steps;
}

} // namespace lumivant::bench
