/*
 * Stacks a caption label over a combo box, 6 px apart and without outer margins; both are children
 * of the widget and go with it.
 */
#include "ui/widgets/NamedComboBox.h"

#include "ui/widgets/ComboBox.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lumivant {

NamedComboBox::NamedComboBox(const QString& caption, QWidget* parent) : QWidget(parent) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(6);
    caption_ = new QLabel(caption, this);
    layout_->addWidget(caption_);
    comboBox_ = new ComboBox(this);
    layout_->addWidget(comboBox_);
}

} // namespace lumivant
