/*
 * Reports key presses as handled before QScrollArea can act on them; other events pass through.
 */
#include "ui/widgets/ScrollArea.h"

#include <QEvent>

namespace lumivant {

ScrollArea::ScrollArea(QWidget* parent) : QScrollArea(parent) {}

bool ScrollArea::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        return true;
    }
    return QScrollArea::event(event);
}

} // namespace lumivant
