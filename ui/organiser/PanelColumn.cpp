/*
 * Builds a panel's one layout; constructing it with the panel installs it there, so the panel must
 * not have a layout yet.
 */
#include "ui/organiser/PanelColumn.h"

#include <QVBoxLayout>

namespace lumivant {

QVBoxLayout* makePanelColumn(QWidget& panel, QLayout::SizeConstraint constraint, int spacing) {
    auto* column = new QVBoxLayout(&panel);
    column->setSizeConstraint(constraint);
    column->setAlignment(Qt::AlignTop);
    column->setSpacing(spacing);
    column->setContentsMargins(0, 0, 0, 0);
    return column;
}

} // namespace lumivant
