/*
 * Fills the base dialog with a label, a one-line field and two buttons that end it through
 * accept() and reject().
 */
#include "ui/StringEditDialog.h"

#include "ui/widgets/DialogButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivant {

StringEditDialog::StringEditDialog(const QString& label, const QString& initialText, QWidget* parent)
    : BaseDialog(parent), edit_(new QLineEdit(initialText)) {
    contentLayout_->addWidget(new QLabel(label));
    contentLayout_->addSpacing(10);
    contentLayout_->addWidget(edit_);
    QPushButton* cancel = createDialogButton(QStringLiteral("Cancel"));
    QPushButton* ok = createDialogButton(QStringLiteral("Ok"));
    buttonLayout_->addWidget(cancel);
    buttonLayout_->addWidget(ok);
    connect(ok, &QPushButton::released, this, &BaseDialog::accept);
    connect(cancel, &QPushButton::released, this, &BaseDialog::reject);
}

// Reads the live field, so after a cancel it still returns whatever was typed; the caller has to
// check isAccepted() before using it.
QString StringEditDialog::text() const { return edit_->text(); }

} // namespace lumivant
