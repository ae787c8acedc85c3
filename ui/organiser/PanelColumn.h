#pragma once
// The vertical box of a browser side panel: the panel's items stacked from the top without gaps
// or margins, the panel no larger than they need.
class QVBoxLayout;
class QWidget;

namespace lumivant {

QVBoxLayout* makePanelColumn(QWidget& panel);

} // namespace lumivant
