#pragma once
// One cell of a list view: a widget of one fixed size that knows whether it is selected and
// reports a left press as a click, any double click, and context-menu requests. The view owns
// its cells, places them and keeps the selection (BaseListView.h); concrete cells add what they
// show, their identifier and their context menu. GUI thread only.
#include "app/Subject.h"

#include <QWidget>

#include <string>
#include <vector>

class QContextMenuEvent;

namespace lumivant {

class BaseListItem : public QWidget {
    Q_OBJECT
public:
    BaseListItem(const QSize& size, QWidget* parent);
    ~BaseListItem() override;

    // Sets the dynamic property "selected" on every styled widget and polishes them again; an
    // unchanged value does nothing.
    virtual void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // Hook for the cell's context menu; the base opens none.
    virtual void showContextMenu(QContextMenuEvent* event);
    // What identifies the cell within its view (an image path, a project-entry id, ...).
    virtual std::string identifier() const = 0;

    const std::vector<QWidget*>& styledWidgets() const { return styledWidgets_; }

signals:
    void itemClicked(lumivant::BaseListItem* item);
    void itemDoubleClicked(lumivant::BaseListItem* item);

protected:
    // A hidden cell takes no polish request: the style sheet's rules are worked out for a cell
    // when it is first shown, not for each of the thousands a large folder makes at once (the
    // list shows only those near the screen).
    bool event(QEvent* event) override;
    // A left press is a click; no press reaches the view behind the cell.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    // Child widgets (labels) that the style sheet restyles with the cell; the cell is first.
    void addStyledWidget(QWidget* widget) { styledWidgets_.push_back(widget); }
    // Before a child in the list is deleted.
    void removeStyledWidget(QWidget* widget) { std::erase(styledWidgets_, widget); }

    // The cell's subscriptions to application-wide subjects, ended with the cell.
    rx::CompositeDisposable subscriptions;

private:
    bool selected_ = false;
    std::vector<QWidget*> styledWidgets_;
};

} // namespace lumivant
