/*
 * Lays out a preset cell by hand, a square rendered thumbnail as wide as the cell with the caption
 * under it. The preset id ties the parts together: the thumbnail is created for it, the caption is
 * looked up by it and the menu receives it.
 */
#include "ui/lists/PresetItem.h"

#include "commands/EditorMenus.h"
#include "commands/MenuBuilder.h"
#include "state/presets/PresetsManager.h"
#include "ui/widgets/DeferredImage_Rendered.h"

#include <QContextMenuEvent>
#include <QLabel>

namespace lumivant {

PresetItem::PresetItem(const std::string& presetId, const std::string& caption, QSize size, bool tallCaption,
                       QWidget* parent)
    : BaseListItem(size, parent), tallCaption_(tallCaption), presetId_(presetId) {
    const int width = size.width();
    DeferredImage::Config square;
    square.size = QSize(width, width);
    square.cover = true;
    square.cornerRadius = kCornerRadius;
    thumbnail_ = DeferredImage_Rendered_Preset::create(presetId_, square);
    // The cell becomes the parent while the shared pointer keeps its hold; the pointer is a member
    // and so lets go before the base class deletes the remaining children.
    thumbnail_->setParent(this);
    thumbnail_->move(0, 0);

    // Captions come from preset files: never read as markup.
    captionLabel_ = new QLabel(QString::fromStdString(caption), this);
    captionLabel_->setTextFormat(Qt::PlainText);
    captionLabel_->setProperty("list_item_primary", true);
    addStyledWidget(captionLabel_);
    captionLabel_->move(kCaptionMargin, width + kCaptionMargin);
    // In a cell 100 wide the caption starts at (4, 104) and is 92 wide, leaving a margin of 4 on
    // both sides.
    captionLabel_->setFixedSize(width - 2 * kCaptionMargin, tallCaption_ ? kTallCaptionHeight : kShortCaptionHeight);
    captionLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    captionLabel_->setWordWrap(tallCaption_);
    setSelected(false);
}

PresetItem::~PresetItem() = default;

void PresetItem::refresh() { thumbnail_->refresh(); }

void PresetItem::updateCaption() {
    // The manager is asked at each call, so the cell holds no pointer to an entry that may go.
    if (const PresetEntry* preset = PresetsManager::instance().findPreset(presetId_)) {
        captionLabel_->setText(QString::fromStdString(preset->caption));
        captionLabel_->adjustSize();
    }
}

void PresetItem::showContextMenu(QContextMenuEvent* event) {
    const menu::MenuContext context{.preset = presetId_};
    menu::exec(this, menu_defs::presetItemContextMenu(), event->globalPos(), context);
}

} // namespace lumivant
