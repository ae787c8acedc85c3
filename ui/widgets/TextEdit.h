#pragma once
// The numeric text field: read-only until a click's release opens it for editing (border
// "active"), then editable until it leaves its edit mode (border "inactive"): on focus loss, on
// the command "ck.global.RemoveEditFocus" while focused, or when the application routes a press
// elsewhere to leaveEditMode. Up and Down step the value by 0.1 within the validator's range. Only
// a mouse gives it the focus. GUI thread only.
#include <QLineEdit>

namespace lumivant {

class TextEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TextEdit(QWidget* parent = nullptr);

    bool isInEditMode() const { return !isReadOnly(); }
    // Inactive border, selection cleared, read-only again; emits nothing.
    void leaveEditMode();

signals:
    // The text was replaced by an Up or Down step.
    void textEditedByArrowKeys();
    // An edit ended: Return or Enter while editable, focus loss, or the remove-focus command.
    void textEditedByEnterKey();

public slots:
    // The act() of "ck.global.RemoveEditFocus": a focused field ends its edit and keeps the focus.
    void handle_RemoveFocus_Command();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showBorder(const char* state);
    // The text as a number (0 when it is none) plus the step, clamped to a QDoubleValidator's range
    // when the field has one, written with two decimals.
    void stepValue(double step);

    // A double click opened the field with the whole text selected; the next one selects a word.
    bool openedByDoubleClick_ = false;
    bool refusingFocus_ = false;
};

} // namespace lumivant
