#pragma once
// The vertical box of a side panel: the panel's items stacked from the top without margins, by
// default without gaps and the panel no larger than they need.
#include <QLayout>

class QVBoxLayout;
class QWidget;

namespace lumivant {

QVBoxLayout* makePanelColumn(QWidget& panel, QLayout::SizeConstraint constraint = QLayout::SetMaximumSize,
                             int spacing = 0);

} // namespace lumivant
