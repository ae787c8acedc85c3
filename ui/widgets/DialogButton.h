#pragma once
// A 150-px push button of a dialog's button row. It is never the dialog's default button and
// leaves Return and Enter to the dialog, whose key handling accepts on them whichever button has
// the focus.
#include <QString>

class QPushButton;

namespace lumivant {

QPushButton* createDialogButton(const QString& text);

} // namespace lumivant
