#pragma once
// The numeric line edit that is edited after a click: read-only with an inactive border until
// clicked, then editable with an active border until it leaves its edit mode.
#include <QLineEdit>

namespace lumivant {

class TextEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TextEdit(QWidget* parent = nullptr);

    bool isInEditMode() const { return !isReadOnly(); }
    void enterEditMode();
    // Inactive border, selection cleared, read-only again.
    void leaveEditMode();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setBorder(const char* state);
};

} // namespace lumivant
