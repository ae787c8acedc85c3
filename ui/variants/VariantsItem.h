#pragma once
// One cell of the variants list: the variants image rendered with one preset in a W x W square,
// and under it two text rows, the preset's name and "by " with its creator. The rows lie below a
// square cell's edge, so a W x W cell shows the picture alone. Its identifier is the preset's id,
// the path of its file. GUI thread only.
#include "ui/lists/BaseListItem.h"

#include <memory>
#include <string>

class QLabel;

namespace lumivant {

class DeferredImage_Rendered;

class VariantsItem : public BaseListItem {
    Q_OBJECT
public:
    static constexpr int kCornerRadius = 7;
    static constexpr int kTextMargin = 4;
    static constexpr int kRowHeight = 18;

    // `caption` is the second row's text, empty for a preset without a creator.
    VariantsItem(const std::string& presetId, const std::string& name, const std::string& caption, QSize size,
                 QWidget* parent = nullptr);
    ~VariantsItem() override;

    std::string identifier() const override { return presetId_; }

    // Takes the render state's current input, cut to the square, and renders the preset on it.
    void renderOnCurrentInput();

    QLabel& nameLabel() const { return *nameLabel_; }
    QLabel& captionLabel() const { return *captionLabel_; }
    DeferredImage_Rendered& thumbnail() const { return *thumbnail_; }

private:
    std::string presetId_;
    // A child of the cell as well; released before the cell's children are deleted.
    std::unique_ptr<DeferredImage_Rendered> thumbnail_;
    QLabel* nameLabel_ = nullptr;
    QLabel* captionLabel_ = nullptr;
};

} // namespace lumivant
