#pragma once
// One cell of the preset list: a square thumbnail of the current document rendered with the
// preset, and the preset's caption below it (wrapped over two lines in small cells, one line in
// large ones). Its identifier is the preset's id, the path of its file.
#include "ui/lists/BaseListItem.h"

#include <memory>
#include <string>

class QLabel;

namespace lumivant {

class DeferredImage_Rendered_Preset;

class PresetItem : public BaseListItem {
    Q_OBJECT
public:
    static constexpr int kCornerRadius = 7;
    static constexpr int kCaptionMargin = 4;
    static constexpr int kTallCaptionHeight = 48;
    static constexpr int kShortCaptionHeight = 24;

    PresetItem(const std::string& presetId, const std::string& caption, QSize size, bool tallCaption,
               QWidget* parent = nullptr);
    ~PresetItem() override;

    void showContextMenu(QContextMenuEvent* event) override;
    std::string identifier() const override { return presetId_; }

    // Renders the thumbnail again.
    void refresh();
    // The caption the presets manager now has for the id; kept when it no longer knows the id.
    void updateCaption();

    bool tallCaption() const { return tallCaption_; }
    QLabel& captionLabel() const { return *captionLabel_; }
    DeferredImage_Rendered_Preset& thumbnail() const { return *thumbnail_; }

private:
    bool tallCaption_;
    std::string presetId_;
    // A child of the cell as well; released before the cell's children are deleted.
    std::shared_ptr<DeferredImage_Rendered_Preset> thumbnail_;
    QLabel* captionLabel_ = nullptr;
};

} // namespace lumivant
