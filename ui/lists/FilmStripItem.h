#pragma once
// One film-strip cell: the document's preview and, over it, the same preview rendered with the
// document's current edit, shown while the editor's edits preview is on. Only the current
// document's cell renders again after an edit; edits applied to other documents re-render all.
#include "ui/lists/BaseListItem.h"

#include <memory>
#include <string>

namespace lumivant {

class DeferredImage_Loaded;
class DeferredImage_Rendered;

class FilmStripItem : public BaseListItem {
    Q_OBJECT
public:
    static constexpr int kCornerRadius = 7;

    FilmStripItem(std::string path, QSize size, QWidget* parent = nullptr);
    ~FilmStripItem() override;

    void setSelected(bool selected) override;
    void showContextMenu(QContextMenuEvent* event) override;
    std::string identifier() const override { return path_; }

    // Feeds the rendered picture with the loaded preview and the document's edit, when both exist.
    void refreshRendered();
    // The rendered picture while the edits preview is on and one exists; the preview otherwise.
    void updateVisibleImage();

    DeferredImage_Loaded& loadedImage() const { return *loadedImage_; }
    DeferredImage_Rendered& renderedImage() const { return *renderedImage_; }

private:
    std::string path_;
    // Destroyed before the base's subscriptions, which reach them.
    std::unique_ptr<DeferredImage_Loaded> loadedImage_;
    std::unique_ptr<DeferredImage_Rendered> renderedImage_;
};

} // namespace lumivant
