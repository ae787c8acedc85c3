#pragma once
// Input and paint bookkeeping of the widget benchmarks.
#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPointF>
#include <QWidget>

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

} // namespace lumivant::bench
