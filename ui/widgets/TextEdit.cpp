/*
 * Switches a line edit between a read-only and an editable state and signals when its text should
 * be taken over. The read-only flag is the edit mode itself: a mouse release or double click
 * clears it, leaveEditMode sets it, and the key handling depends on it. Ending an edit by focus
 * loss or command first emits the signal and then leaves the mode. The "border" property is
 * changed alongside for the style sheet to select on.
 */
#include "ui/widgets/TextEdit.h"

#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "ui/widgets/StyleSheet.h"

#include <QDoubleValidator>
#include <QKeyEvent>
#include <QTimer>

namespace lumivant {

namespace {
constexpr int kClickFocusDelayMs = 1000;
constexpr double kArrowStep = 0.1;
} // namespace

TextEdit::TextEdit(QWidget* parent) : QLineEdit(parent) {
    // Bound to the field: never runs after it is gone.
    QTimer::singleShot(kClickFocusDelayMs, this, [this] { setFocusPolicy(Qt::ClickFocus); });
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setReadOnly(true);
    CommandManager::instance().addControl(ck::global::RemoveEditFocus, nullptr, this,
                                          SLOT(handle_RemoveFocus_Command()));
}

void TextEdit::leaveEditMode() {
    showBorder("inactive");
    if (hasSelectedText()) {
        deselect();
    }
    // The next double click selects the whole text again instead of a word.
    openedByDoubleClick_ = false;
    setReadOnly(true);
}

void TextEdit::showBorder(const char* state) {
    setProperty("border", state);
    repolish(this);
    repaint();
}

void TextEdit::mousePressEvent(QMouseEvent* event) {
    if (isReadOnly()) {
        // Opened by the release; the press places no cursor.
        showBorder("inactive");
        return;
    }
    if (hasSelectedText()) {
        deselect();
    }
    QLineEdit::mousePressEvent(event);
}

void TextEdit::mouseReleaseEvent(QMouseEvent* event) {
    showBorder("active");
    setReadOnly(false);
    QLineEdit::mouseReleaseEvent(event);
}

void TextEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    if (openedByDoubleClick_) {
        QLineEdit::mouseDoubleClickEvent(event); // a word
        return;
    }
    openedByDoubleClick_ = true;
    selectAll();
    setReadOnly(false);
    setFocus(Qt::OtherFocusReason);
}

void TextEdit::keyPressEvent(QKeyEvent* event) {
    // Return and Enter report the text but leave the field editable. Every key still goes on to
    // QLineEdit below, which does the actual typing.
    if (!isReadOnly()) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit textEditedByEnterKey();
            break;
        case Qt::Key_Up:
            stepValue(kArrowStep);
            emit textEditedByArrowKeys();
            break;
        case Qt::Key_Down:
            stepValue(-kArrowStep);
            emit textEditedByArrowKeys();
            break;
        default:
            break;
        }
    }
    QLineEdit::keyPressEvent(event);
}

// The range is applied here because setText does not consult the validator. With a top of 100, Up
// turns "99.95" into "100.00"; from text that is no number it gives "0.10" if the range allows it.
void TextEdit::stepValue(double step) {
    // Summed in double, kept in single precision like every value the field stands for.
    float value = static_cast<float>(static_cast<double>(text().toFloat()) + step);
    if (const auto* range = qobject_cast<const QDoubleValidator*>(validator())) {
        if (value > range->top()) {
            value = static_cast<float>(range->top());
        } else if (value < range->bottom()) {
            value = static_cast<float>(range->bottom());
        }
    }
    setText(QString::number(value, 'f', 2));
}

void TextEdit::focusInEvent(QFocusEvent* event) {
    // Keyboard, window activation and code never focus the field: only a click does.
    if (event->reason() != Qt::MouseFocusReason) {
        // clearFocus calls focusOutEvent before it returns; the flag keeps that call from
        // reporting an edit that never began.
        refusingFocus_ = true;
        clearFocus();
        refusingFocus_ = false;
        return;
    }
    setAttribute(Qt::WA_MacShowFocusRect, false);
    showBorder("active");
    QLineEdit::focusInEvent(event);
}

void TextEdit::focusOutEvent(QFocusEvent* event) {
    // Giving back a refused focus ends no edit.
    if (!refusingFocus_) {
        // Emitted before leaveEditMode, so slots still find the field in edit mode. Text already
        // reported by Enter is reported again here, so a receiver must tolerate repeats, as
        // SliderTextInput does by comparing values.
        emit textEditedByEnterKey();
        leaveEditMode();
    }
    QLineEdit::focusOutEvent(event);
}

void TextEdit::handle_RemoveFocus_Command() {
    // The field keeps its focus after this, so a later focus loss emits the signal once more.
    if (!hasFocus()) {
        return;
    }
    emit textEditedByEnterKey();
    leaveEditMode();
}

} // namespace lumivant
