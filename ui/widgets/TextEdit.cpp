#include "ui/widgets/TextEdit.h"

#include <QStyle>

namespace lumivant {

TextEdit::TextEdit(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setBorder("inactive");
}

void TextEdit::enterEditMode() {
    setReadOnly(false);
    setBorder("active");
}

void TextEdit::leaveEditMode() {
    setBorder("inactive");
    deselect();
    setReadOnly(true);
}

void TextEdit::mousePressEvent(QMouseEvent* event) {
    if (!isInEditMode()) {
        enterEditMode();
    }
    QLineEdit::mousePressEvent(event);
}

void TextEdit::setBorder(const char* state) {
    setProperty("border", state);
    // The style sheet selects on the property: re-polish to apply it.
    style()->unpolish(this);
    style()->polish(this);
}

} // namespace lumivant
