#include "ui/organiser/PanelColumn.h"

#include <QVBoxLayout>

namespace lumivant {

QVBoxLayout* makePanelColumn(QWidget& panel) {
    auto* column = new QVBoxLayout(&panel);
    column->setSizeConstraint(QLayout::SetMaximumSize);
    column->setAlignment(Qt::AlignTop);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    return column;
}

} // namespace lumivant
