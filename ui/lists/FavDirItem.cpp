/*
 * Builds a favourite-folder cell from two plain-text labels stacked in a vertical layout, and
 * opens the folder's context menu through the installable menus of list_menus.
 */
#include "ui/lists/FavDirItem.h"

#include "catalog/FsUtil.h"
#include "ui/lists/ListMenus.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace lumivant {

namespace {

// Folder names come from the disk: never read as markup.
QLabel* plainLabel(const std::string& text, const char* property, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromStdString(text));
    label->setProperty(property, true);
    return label;
}

} // namespace

// The labels read the path argument, not path_: members are initialised in declaration order, and
// path_ comes last.
FavDirItem::FavDirItem(QSize size, const std::string& path, QWidget* parent)
    : BaseListItem(size, parent), nameLabel_(plainLabel(fsutil::fileName(path), "list_item_primary_bigger", this)),
      pathLabel_(plainLabel(path, "list_item_secondary", this)), path_(path) {
    // A tooltip has no text format of its own and would guess markup, so the path is escaped
    // first.
    nameLabel_->setToolTip(Qt::convertFromPlainText(QString::fromStdString(path_)));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nameLabel_);
    layout->addWidget(pathLabel_);
    addStyledWidget(nameLabel_);
    addStyledWidget(pathLabel_);
}

void FavDirItem::showContextMenu(QContextMenuEvent* event) {
    const menu::MenuContext context{.directory = path_};
    list_menus::open(this, list_menus::favDir, event->globalPos(), context);
}

} // namespace lumivant
