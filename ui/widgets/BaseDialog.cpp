#include "ui/widgets/BaseDialog.h"

#include "ui/widgets/StyleSheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace lumivant {

BaseDialog::BaseDialog(QWidget* parent)
    : QDialog(parent), mainLayout_(new QVBoxLayout), contentLayout_(new QVBoxLayout),
      buttonLayout_(new QHBoxLayout) {
    winId(); // a native window of its own
    setStyleSheet(appStyleSheet());
    setProperty("tool25Body", true);
    setFixedWidth(kWidth);
    setLayout(mainLayout_);
    mainLayout_->addLayout(contentLayout_, 0);
    mainLayout_->addLayout(buttonLayout_, 0);
    buttonLayout_->setAlignment(Qt::AlignCenter);
    contentLayout_->setContentsMargins(20, 20, 20, 20);
    buttonLayout_->setContentsMargins(20, 20, 20, 0);
}

void BaseDialog::accept() {
    accepted_ = true;
    QDialog::accept();
}

void BaseDialog::reject() {
    accepted_ = false;
    QDialog::reject();
}

void BaseDialog::keyPressEvent(QKeyEvent* event) {
    // Nothing reaches QDialog's own key handling (its default button, its Escape).
    const int key = event->key();
    if (key == Qt::Key_Escape && rejectOnEscape_) {
        reject();
    } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && acceptOnReturn_) {
        accept();
    }
}

void BaseDialog::showEvent(QShowEvent*) {
    // The height the content took at the first show stays.
    setFixedHeight(height());
}

} // namespace lumivant
