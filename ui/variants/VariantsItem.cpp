/*
 * Builds one variants cell and renders its preset thumbnail. The constructor looks the preset up
 * by its id, gives a scaled copy of its state to the thumbnail, lays out the text rows and asks
 * for a first render. When the variants image changes, calling renderOnCurrentInput again renders
 * the same preset on the new picture.
 */
#include "ui/variants/VariantsItem.h"

#include "app/UIStateStore.h"
#include "session/RenderState.h"
#include "state/presets/PresetsManager.h"
#include "ui/widgets/DeferredImage_Rendered.h"

#include <QLabel>

namespace lumivant {

namespace {

// Preset and creator names come from preset files: never read as markup.
QLabel* textRow(const std::string& text, const char* look, QWidget* cell) {
    auto* label = new QLabel(QString::fromStdString(text), cell);
    label->setTextFormat(Qt::PlainText);
    label->setProperty(look, true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

VariantsItem::VariantsItem(const std::string& presetId, const std::string& name, const std::string& caption,
                           QSize size, QWidget* parent)
    : BaseListItem(size, parent), presetId_(presetId) {
    const int width = size.width();
    // The square's side is the cell's width; the cell's height has no part in it.
    DeferredImage::Config square;
    square.size = QSize(width, width);
    square.cornerRadius = kCornerRadius;
    // The picture renders without an editor document: the preset's edit over the variants image,
    // which the list hands to the render state.
    thumbnail_ = std::make_unique<DeferredImage_Rendered>(square);
    thumbnail_->setParent(this);
    thumbnail_->move(0, 0);
    if (const PresetEntry* preset = PresetsManager::instance().findPreset(presetId_)) {
        // A copy is scaled, because the entry belongs to the presets manager and must keep its
        // full-size state. An unknown id leaves the thumbnail without a state.
        State state = preset->state;
        RenderState::scaleStateForThumbnail(state);
        thumbnail_->setState(state);
    }

    nameLabel_ = textRow(name, "list_item_primary", this);
    // For a cell 100 wide the name starts at y 104 and is 92 wide; the caption follows at y 122.
    nameLabel_->setGeometry(kTextMargin, width + kTextMargin, width - 2 * kTextMargin, kRowHeight);
    addStyledWidget(nameLabel_);
    captionLabel_ = textRow(caption, "list_item_secondary", this);
    captionLabel_->setGeometry(kTextMargin, width + kTextMargin + kRowHeight, width - 2 * kTextMargin, kRowHeight);
    addStyledWidget(captionLabel_);

    renderOnCurrentInput();
    setSelected(false);
}

// Defined here, where the thumbnail's type is complete, as its unique_ptr needs for deletion.
VariantsItem::~VariantsItem() = default;

void VariantsItem::renderOnCurrentInput() {
    RenderState& renders = RenderState::instance();
    if (!renders.hasInputImage()) {
        return;
    }
    const float ratio = UIStateStore::instance().devicePixelRatio();
    // The side is in device pixels, with fractions dropped: a width of 150 at ratio 1.25 gives
    // 187.
    const int side = static_cast<int>(ratio * static_cast<float>(thumbnail_->width()));
    thumbnail_->setInput(renders.scaledInput(side, side));
    thumbnail_->scheduleRender();
}

} // namespace lumivant
