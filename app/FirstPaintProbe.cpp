/*
 * Runs a callback once after a window's first paint, through a one-shot event filter the window
 * owns; the probe is one such callback.
 */
#include "app/FirstPaintProbe.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace lumivant {
namespace {

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget& window, std::function<void()> work) : QObject(&window), work_(std::move(work)) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // Removed at once, so that a second paint before the timer fires cannot queue the work
            // twice.
            watched->removeEventFilter(this);
            // The paint event is delivered after this filter: the work runs on the next turn of the loop.
            QTimer::singleShot(0, this, [this] {
                // Moved to a local, which outlives this object should the work destroy the window.
                const std::function<void()> work = std::move(work_);
                deleteLater();
                work();
            });
        }
        return false;
    }

private:
    std::function<void()> work_;
};

} // namespace

void installFirstPaintProbe(QWidget& window) {
    const char* probe = std::getenv(kFirstPaintProbeVariable);
    if (probe == nullptr || *probe == '\0') return;
    afterFirstPaint(window, [] {
        std::fprintf(stdout, "%s\n", kFirstPaintLine);
        // Into a pipe, stdout is buffered: without the flush the reader would get the line only
        // later.
        std::fflush(stdout);
        QApplication::exit(0);
    });
}

void afterFirstPaint(QWidget& window, std::function<void()> work) {
    new FirstPaintWatch(window, std::move(work)); // owned by the window
}

} // namespace lumivant
