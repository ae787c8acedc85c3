/*
 * Switches a column's panels by name and sizes them; the map holds plain pointers, while the
 * column owns the panels as their Qt parent.
 */
#include "ui/widgets/PanelsByName.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace lumivant {

void PanelsByName::add(QWidget& column, const std::string& name, QWidget* panel) {
    panel->setParent(&column);
    // emplace() leaves an existing entry alone and reports false.
    if (!panels_.emplace(name, panel).second) {
        panel->hide(); // owned here, but no name shows it
    }
}

void PanelsByName::showNamed(QWidget& column, const std::string& name) const {
    for (const auto& [panelName, panel] : panels_) {
        panel->setVisible(panelName == name);
    }
    column.setVisible(!name.empty());
}

void PanelsByName::fitTo(QSize size) const {
    for (const auto& [name, panel] : panels_) {
        panel->setFixedSize(size);
    }
}

// Call it only during the widget's paint event, since the QPainter opens on the widget itself.
void paintStyledBackground(QWidget& widget) {
    QStyleOption option;
    option.initFrom(&widget);
    QPainter painter(&widget);
    widget.style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, &widget);
}

} // namespace lumivant
