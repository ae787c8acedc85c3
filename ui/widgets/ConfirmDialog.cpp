/*
 * Lays out a wrapped message with two buttons and leaves the outcome to the base dialog.
 */
#include "ui/widgets/ConfirmDialog.h"

#include "ui/widgets/DialogButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivant {

ConfirmDialog::ConfirmDialog(const QString& message, const QString& yesText, const QString& noText, QWidget* parent)
    : BaseDialog(parent) {
    auto* label = new QLabel(message);
    label->setWordWrap(true);
    contentLayout_->addWidget(label);
    QPushButton* yes = createDialogButton(yesText.isEmpty() ? QStringLiteral("Yes") : yesText);
    QPushButton* no = createDialogButton(noText.isEmpty() ? QStringLiteral("No") : noText);
    buttonLayout_->addWidget(no);
    buttonLayout_->addWidget(yes);
    // Both buttons use the same accept() and reject() as the keys, so accepted_ is set alike
    // whichever way the user answers.
    connect(yes, &QPushButton::released, this, &ConfirmDialog::accept);
    connect(no, &QPushButton::released, this, &ConfirmDialog::reject);
}

} // namespace lumivant
