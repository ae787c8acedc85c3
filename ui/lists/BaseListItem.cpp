/*
 * Keeps a cell's look in step with its selected state and turns mouse events into the signals a
 * list view listens to.
 */
#include "ui/lists/BaseListItem.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QStyle>

namespace lumivant {

BaseListItem::BaseListItem(const QSize& size, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground);
    setFixedSize(size);
    styledWidgets_.push_back(this);
}

BaseListItem::~BaseListItem() { subscriptions.dispose(); }

void BaseListItem::setSelected(bool selected) {
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    // Qt does not re-evaluate property selectors when a dynamic property changes, so each widget
    // is unpolished and polished to pick up the matching rules.
    for (QWidget* widget : styledWidgets_) {
        widget->setProperty("selected", selected);
        style()->unpolish(widget);
        style()->polish(widget);
    }
}

bool BaseListItem::event(QEvent* event) {
    if (event->type() == QEvent::PolishRequest && isHidden()) {
        return true; // showing polishes
    }
    return QWidget::event(event);
}

void BaseListItem::showContextMenu(QContextMenuEvent*) {}

void BaseListItem::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit itemClicked(this);
    }
}

// QWidget's own handler would ignore the event and let it travel on to the parent; the empty body
// ends it here.
void BaseListItem::mouseReleaseEvent(QMouseEvent*) {}

void BaseListItem::mouseDoubleClickEvent(QMouseEvent*) { emit itemDoubleClicked(this); }

void BaseListItem::contextMenuEvent(QContextMenuEvent* event) { showContextMenu(event); }

} // namespace lumivant
