/*
 * Shows a snapshot as two pictures in the same place with a date line below. The constructor reads
 * the stored edit and starts from the current document's path; when the loaded picture reports
 * ready, refreshRendered passes its pixels and the edit's state to the rendered picture. Both
 * pictures use the one edit read at construction, so a later change to the stored edit needs a new
 * cell.
 */
#include "ui/lists/SnapshotItem.h"

#include "catalog/CatalogRepository.h"
#include "commands/EditorMenus.h"
#include "commands/MenuBuilder.h"
#include "session/EditorSession.h"
#include "ui/widgets/DeferredImage_Loaded.h"
#include "ui/widgets/DeferredImage_Rendered.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QLabel>

namespace lumivant {

namespace {

DeferredImage::Config squarePicture(int side) {
    DeferredImage::Config config;
    config.size = QSize(side, side);
    config.cover = true;
    config.cornerRadius = SnapshotItem::kCornerRadius;
    return config;
}

// Without a current document the cell shows "Image not found" rather than read a document that
// is not there.
std::string currentImagePath() {
    const EditorSession& session = EditorSession::instance();
    return session.hasDocument() ? session.currentDocument()->path : std::string();
}

} // namespace

SnapshotItem::SnapshotItem(const std::string& snapshotId, QSize size, QWidget* parent) : BaseListItem(size, parent) {
    const CatalogRepository& catalog = CatalogRepository::instance();
    if (std::optional<EditSettings> stored = catalog.loadSnapshotEdit(snapshotId)) {
        editSettings_ = std::move(*stored);
    }
    // The picture is a square as wide as the cell, and the date gets what is left. In a 123 x 146
    // cell the picture is 123 x 123 and the label sits at (4, 127), 115 wide and 146 - 123 - 8 =
    // 15 high.
    const int width = size.width();
    loadedImage_ = std::make_unique<DeferredImage_Loaded>(currentImagePath(), squarePicture(width));
    loadedImage_->useEditSettings = true;
    loadedImage_->editSettings = editSettings_;
    loadedImage_->setParent(this);
    loadedImage_->move(0, 0);
    // Given its parent after the loaded picture, so it is stacked above it at the same position.
    renderedImage_ = std::make_unique<DeferredImage_Rendered>(squarePicture(width));
    renderedImage_->setParent(this);
    renderedImage_->move(0, 0);
    snapshotId_ = snapshotId;

    QString date = QStringLiteral("Snapshot");
    if (const std::optional<SnapshotInfo> row = catalog.getSnapshot(snapshotId_)) {
        date = dateText(row->createdAt);
    }
    dateLabel_ = new QLabel(date, this);
    dateLabel_->setTextFormat(Qt::PlainText);
    dateLabel_->setProperty("list_item_secondary", true);
    dateLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    dateLabel_->move(kDateMargin, width + kDateMargin);
    dateLabel_->setFixedSize(width - 2 * kDateMargin, size.height() - width - 2 * kDateMargin);
    addStyledWidget(dateLabel_);

    connect(loadedImage_.get(), &DeferredImage::ready, this, &SnapshotItem::refreshRendered);
}

// Defaulted here, where both picture classes are complete types, as the unique_ptr members need
// for deletion; the header only declares them.
SnapshotItem::~SnapshotItem() = default;

// Takes seconds, not milliseconds: 86400 gives "02-01-1970 00:00" on a machine set to UTC.
QString SnapshotItem::dateText(std::int64_t createdAt) {
    return QDateTime::fromSecsSinceEpoch(createdAt, Qt::LocalTime).toString(QStringLiteral("dd-MM-yyyy hh:mm"));
}

void SnapshotItem::refreshRendered() {
    if (loadedImage_->result().loadFailed) {
        return;
    }
    const cv::Mat preview = loadedImage_->sourceImage();
    if (preview.empty()) {
        return;
    }
    // Copying a cv::Mat shares its pixels, so the clone gives the rendered picture a buffer of its
    // own. Input and state are both set before the render is scheduled.
    renderedImage_->setInput(preview.clone());
    renderedImage_->setState(editSettings_.state);
    renderedImage_->scheduleRender();
}

void SnapshotItem::showContextMenu(QContextMenuEvent* event) {
    const menu::MenuContext context{.item = snapshotId_};
    menu::exec(this, menu_defs::snapshotItemContextMenu(), event->globalPos(), context);
}

} // namespace lumivant
