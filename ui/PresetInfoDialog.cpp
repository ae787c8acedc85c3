/*
 * Builds a form of two line edits and reads it back. The constructor fills the edits with the
 * given texts, stacks them under their labels and ties the buttons to accept and reject. The
 * getters read the edits directly and do not look at how the dialog ended, so the caller has to
 * tell an accepted text from a cancelled one.
 */
#include "ui/PresetInfoDialog.h"

#include "ui/widgets/DialogButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumivant {

PresetInfoDialog::PresetInfoDialog(const QString& presetName, const QString& authorName, QWidget* parent)
    : BaseDialog(parent), presetNameEdit(new QLineEdit(presetName)), authorNameEdit(new QLineEdit(authorName)) {
    contentLayout_->addWidget(new QLabel(QStringLiteral("Preset name:")));
    contentLayout_->addSpacing(10);
    contentLayout_->addWidget(presetNameEdit);
    contentLayout_->addSpacing(20);
    contentLayout_->addWidget(new QLabel(QStringLiteral("Author name:")));
    contentLayout_->addSpacing(10);
    contentLayout_->addWidget(authorNameEdit);
    QPushButton* ok = createDialogButton(QStringLiteral("Ok"));
    QPushButton* cancel = createDialogButton(QStringLiteral("Cancel"));
    buttonLayout_->addWidget(ok);
    buttonLayout_->addWidget(cancel);
    connect(ok, &QPushButton::released, this, &BaseDialog::accept);
    connect(cancel, &QPushButton::released, this, &BaseDialog::reject);
}

QString PresetInfoDialog::presetName() const { return presetNameEdit->text(); }

QString PresetInfoDialog::authorName() const { return authorNameEdit->text(); }

} // namespace lumivant
