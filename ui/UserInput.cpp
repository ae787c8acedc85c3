/*
 * Answers true for key, mouse-button and wheel events and false for the rest, touch and tablet
 * events among them.
 */
#include "ui/UserInput.h"

namespace lumivant {

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

} // namespace lumivant
