/*
 * Fills the two layouts inherited from BaseDialog: a word-wrapped label goes into the content
 * layout and a single button into the button layout, whose release accepts the dialog.
 */
#include "ui/MessageDialog.h"

#include "ui/widgets/DialogButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivant {

MessageDialog::MessageDialog(const QString& text, QWidget* parent) : BaseDialog(parent) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    contentLayout_->addWidget(label);
    QPushButton* ok = createDialogButton(QStringLiteral("OK"));
    buttonLayout_->addWidget(ok);
    connect(ok, &QPushButton::released, this, &BaseDialog::accept);
}

} // namespace lumivant
