/*
 * Builds a project's cell from two stacked labels and turns mouse gestures on it into commands.
 * The constructor fills the labels through setName and setCount, the same calls open to its owner,
 * so the stored count and its text change together. The project id given at construction goes with
 * both the edit command and the context menu.
 */
#include "ui/lists/ProjectItem.h"

#include "commands/CommandArgs.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "ui/lists/ListMenus.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace lumivant {

namespace {

// Marks the label with a dynamic property named by the argument, which a style sheet can select
// on. The property is in place before the constructor hands the label to addStyledWidget.
QLabel* plainLabel(const char* property, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // project names are the user's text, never markup
    label->setProperty(property, true);
    return label;
}

} // namespace

ProjectItem::ProjectItem(QSize size, const std::string& name, const std::string& projectId, QWidget* parent)
    : BaseListItem(size, parent), nameLabel_(plainLabel("list_item_primary_bigger", this)),
      countLabel_(plainLabel("list_item_secondary", this)), projectId_(projectId) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nameLabel_);
    layout->addWidget(countLabel_);
    addStyledWidget(nameLabel_);
    addStyledWidget(countLabel_);
    setName(name);
    // The cell reads "Empty project" until its owner passes the real count.
    setCount(0);
}

QString ProjectItem::countText(int count) {
    if (count == 0) {
        return QStringLiteral("Empty project");
    }
    return QString::number(count) + (count == 1 ? QStringLiteral(" Image") : QStringLiteral(" Images"));
}

void ProjectItem::setName(const std::string& name) {
    nameLabel_->setText(QString::fromStdString(name));
    nameLabel_->adjustSize();
}

// The number is kept beside its text because ProjectListView::matches compares it with the
// catalog's count.
void ProjectItem::setCount(int count) {
    entryCount_ = count;
    countLabel_->setText(countText(count));
    countLabel_->adjustSize();
}

void ProjectItem::mouseDoubleClickEvent(QMouseEvent* event) {
    BaseListItem::mouseDoubleClickEvent(event);
    CommandManager::instance().execute(ck::browser::tools::EditProject, CommandArgs{.project = projectId_});
}

void ProjectItem::showContextMenu(QContextMenuEvent* event) {
    const menu::MenuContext context{.project = projectId_};
    list_menus::open(this, list_menus::projectItem, event->globalPos(), context);
}

} // namespace lumivant
