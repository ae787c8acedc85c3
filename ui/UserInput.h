#pragma once
// The events a person makes with the keys, the mouse buttons and the wheel, as the window system
// hands them on: a key's ShortcutOverride, which its widget gets before the key itself, counts as
// the key. Mouse moves are not counted: they act on nothing by themselves.
#include <QEvent>

namespace lumivant {

bool isUserInput(QEvent::Type type);

} // namespace lumivant
