#include "ui/widgets/TextEdit.h"

#include "ui/widgets/StyleSheet.h"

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
    repolish(this);
}

} // namespace lumivant
