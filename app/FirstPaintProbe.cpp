#include "app/FirstPaintProbe.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace lumivant {
namespace {

class FirstPaintProbe : public QObject {
public:
    explicit FirstPaintProbe(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            watched->removeEventFilter(this);
            // The paint event is delivered after this filter: report on the next turn of the loop.
            QTimer::singleShot(0, [] {
                std::fprintf(stdout, "%s\n", kFirstPaintLine);
                std::fflush(stdout);
                QApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool seen_ = false;
};

} // namespace

void installFirstPaintProbe(QWidget& window) {
    const char* probe = std::getenv(kFirstPaintProbeVariable);
    if (probe != nullptr && *probe != '\0') new FirstPaintProbe(window); // owned by the window
}

} // namespace lumivant
