#pragma once
// A message with one 150-px button per choice, left to right in the order given. Releasing a
// button ends the dialog with that choice's index; Return ends it accepted and Escape (or closing
// the window) rejected, both with the index -1. GUI thread only.
#include "ui/widgets/BaseDialog.h"

#include <QString>

#include <vector>

class QPushButton;

namespace lumivant {

class ChoicesDialog : public BaseDialog {
public:
    ChoicesDialog(const QString& message, const std::vector<QString>& choices, QWidget* parent = nullptr);

    // The position of the released button among the choices; -1 when none was.
    int chosenIndex() const { return chosenIndex_; }
    // Ended by Escape or by closing the window.
    bool isRejected() const { return rejected_; }
    const std::vector<QPushButton*>& buttons() const { return buttons_; }

    void reject() override;

private:
    void choose(const QPushButton* button);

    int chosenIndex_ = -1;
    bool rejected_ = false;
    std::vector<QPushButton*> buttons_;
};

} // namespace lumivant
