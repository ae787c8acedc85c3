/*
 * Builds a wrapped message above a row of buttons and turns the released button into an index by
 * finding its pointer in buttons_.
 */
#include "ui/widgets/ChoicesDialog.h"

#include "ui/widgets/DialogButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lumivant {

ChoicesDialog::ChoicesDialog(const QString& message, const std::vector<QString>& choices, QWidget* parent)
    : BaseDialog(parent) {
    auto* label = new QLabel(message);
    label->setWordWrap(true);
    contentLayout_->addWidget(label);
    for (const QString& choice : choices) {
        QPushButton* button = createDialogButton(choice);
        // Kept in the order of the choices, so the position is the answer: releasing the third
        // button gives index 2.
        buttons_.push_back(button);
        buttonLayout_->addWidget(button);
        connect(button, &QPushButton::released, this, [this, button] { choose(button); });
    }
}

void ChoicesDialog::choose(const QPushButton* button) {
    if (const auto found = std::find(buttons_.begin(), buttons_.end(), button); found != buttons_.end()) {
        chosenIndex_ = static_cast<int>(found - buttons_.begin());
    }
    // Accepted as a result, but neither flag: the caller reads the index.
    done(QDialog::Accepted);
}

// Escape and a window close both arrive here, while a released button goes through done() and
// leaves rejected_ false.
void ChoicesDialog::reject() {
    rejected_ = true;
    BaseDialog::reject();
}

} // namespace lumivant
