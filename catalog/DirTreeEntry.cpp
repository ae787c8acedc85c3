/*
 * Shows one directory as a row of a tree, with an opener and a name, and turns mouse input into
 * signals that carry the row. A click changes no state here: the open, selected and subdirectory
 * flags change through their setters, each of which ends in updateAppearance to refresh styles,
 * text and geometry together.
 */
#include "catalog/DirTreeEntry.h"

#include "catalog/DirTreeLabels.h"
#include "commands/MenuBuilder.h"
#include "ui/widgets/StyleSheet.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

namespace lumivant {

namespace {
constexpr int kOpenerX = 8;
constexpr int kOpenerY = 4;
constexpr int kOpenerSize = 16;
constexpr int kNameX = 28;

// One definition shared by all rows, built on first use; replacing it also affects rows that
// already exist.
DirTreeEntry::ContextMenuDefinition& contextMenuDefinition() {
    static DirTreeEntry::ContextMenuDefinition definition;
    return definition;
}
} // namespace

void DirTreeEntry::setContextMenu(ContextMenuDefinition definition) { contextMenuDefinition() = std::move(definition); }

DirTreeEntry::DirTreeEntry(const std::string& path, int level)
    : path_(path), opener_(new OpenLabel(this)), nameLabel_(new NameLabel(this)), level_(level) {
    // A plain QWidget subclass needs this to paint a style sheet background.
    setAttribute(Qt::WA_StyledBackground);
    opener_->setObjectName(QStringLiteral("DirectoryOpener"));
    nameLabel_->setProperty("DirectoryTreeEntry", true);
    setFixedHeight(kHeight);
    connect(opener_, &OpenLabel::clicked, this, [this] { emit openClicked(this); });
    updateAppearance();
}

DirTreeEntry::~DirTreeEntry() = default;

void DirTreeEntry::setOpen(bool open) {
    open_ = open;
    updateAppearance();
}

void DirTreeEntry::setSelected(bool selected) {
    selected_ = selected;
    updateAppearance();
}

void DirTreeEntry::setHasSubdirs(bool hasSubdirs) {
    hasSubdirs_ = hasSubdirs;
    updateAppearance();
}

// Depth first, each child ahead of its own subtree: children a (holding a1) and b give a, a1, b.
std::vector<DirTreeEntry*> DirTreeEntry::descendants() const {
    std::vector<DirTreeEntry*> below;
    for (DirTreeEntry* child : children_) {
        below.push_back(child);
        const std::vector<DirTreeEntry*> deeper = child->descendants();
        below.insert(below.end(), deeper.begin(), deeper.end());
    }
    return below;
}

void DirTreeEntry::updateAppearance() {
    std::string text = displayName_;
    if (text.empty()) {
        const std::size_t slash = path_.rfind('/');
        text = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    }
    // Styles and text come before the geometry, since sizeHint depends on both.
    updateStyleProperties();
    nameLabel_->setText(QString::fromStdString(text));
    const int indent = level_ * kIndent;
    opener_->setGeometry(indent + kOpenerX, kOpenerY, kOpenerSize, kOpenerSize);
    nameLabel_->setGeometry(indent + kNameX, 0, nameLabel_->sizeHint().width(), kHeight);
}

void DirTreeEntry::updateStyleProperties() {
    // Without subdirectories the open flag is ignored but kept. Qt does not reapply style sheet
    // rules when a dynamic property changes, hence the repolish calls.
    const char* openState = !hasSubdirs_ ? "no_dirs" : open_ ? "open" : "closed";
    opener_->setProperty("isOpen", openState);
    repolish(opener_);
    opener_->update();
    nameLabel_->setProperty("isSelected", selected_);
    repolish(nameLabel_);
    setProperty("isSelected", selected_);
    repolish(this);
    update();
}

void DirTreeEntry::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit nameClicked(this);
    }
    QWidget::mousePressEvent(event);
}

void DirTreeEntry::mouseDoubleClickEvent(QMouseEvent* event) {
    emit nameDoubleClicked(this);
    // QWidget's default calls mousePressEvent, so a left double click emits nameClicked again
    // after nameDoubleClicked.
    QWidget::mouseDoubleClickEvent(event);
}

void DirTreeEntry::contextMenuEvent(QContextMenuEvent* event) {
    // Accepted even without a menu, so the parent does not get the event.
    event->accept();
    if (!contextMenuDefinition()) {
        return;
    }
    const menu::MenuContext context{.directory = path_};
    menu::exec(this, contextMenuDefinition()(), event->globalPos(), context);
}

} // namespace lumivant
