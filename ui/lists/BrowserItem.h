#pragma once
// One image of the browser grid: a square thumbnail loaded in the background from the file or
// the catalog's stored preview, replaced by the same preview rendered with the image's stored
// edit while the browser's film preview is on, and under it the file name, modification date,
// pixel size (once the preview has loaded), the film of the stored edit and five rating stars.
// Names and captions come from outside (file names, profile captions) and are shown as plain
// text. A star click rates the image through the command handlers. The grid hands each cell what
// the UI state, rating and session-closing subjects tell about it (one observer per subject for
// thousands of cells).
//
// A cell's pictures and labels are made when it is first shown (the list shows the cells near the
// screen), so a folder of thousands makes its cells at once but their contents as they are
// scrolled to; until then the refreshes below do nothing and the accessors of the parts give null.
// GUI thread only.
#include "ui/lists/BaseListItem.h"

#include "state/EditSettings.h"

#include <optional>
#include <string>

class QImage;
class QLabel;

namespace lumivant {

class DeferredImage_Loaded;
class DeferredImage_Rendered;
class ThumbnailRatingWidget;

class BrowserItem : public BaseListItem {
    Q_OBJECT
public:
    // The cell's layout follows the size it is made with (info panel below a square of its
    // width) and the grid's "square" flag at construction.
    BrowserItem(std::string path, std::string projectId, std::string entryId, const QSize& size, QWidget* parent);
    ~BrowserItem() override;

    // The project-entry id in a project, else the path.
    std::string identifier() const override { return id(); }
    // The same without a copy, for the grid's passes over thousands of cells.
    const std::string& id() const { return entryId_.empty() ? path_ : entryId_; }

    const std::string& path() const { return path_; }
    const std::string& projectId() const { return projectId_; }
    const std::string& entryId() const { return entryId_; }
    bool hasEdit() const { return hasEdit_; }
    const std::string& filmCaption() const { return filmCaption_; }

    // Makes the pictures and labels (once) and reads the info.
    void ensureBuilt();
    // Deletes the pictures and labels again (the grid bounds how many cells hold theirs); the
    // next showing makes them anew.
    void dropContents();
    bool isBuilt() const { return thumbnailHolder_ != nullptr; }

    // Rating, crop badge, film line, name, date and pixel size read again.
    void refreshInfo();
    // Feeds the rendered picture with the loaded preview and the stored edit, or clears it
    // without an edit; nothing after a failed preview.
    void refreshRendered();
    // The rendered picture while the film preview is on and it holds one, else the loaded one.
    void updateVisibleImage();
    // The picture the full-screen preview shows of the image until its own load ends
    // (CellPreviewPicture.h); null for none.
    QImage previewPicture() const;
    // The stored edit of the project entry, or of the file's catalog entry.
    std::optional<EditSettings> loadEdit() const;
    // The editor has just stored this image: a raw file's preview is loaded again (the stored
    // preview changed), another file's is rendered again; then the info.
    void reloadAfterSession();

    QWidget* thumbnailHolder() const { return thumbnailHolder_; }
    QWidget* infoPanel() const { return infoPanel_; }
    QLabel* nameLabel() const { return nameLabel_; }
    QLabel* dateLabel() const { return dateLabel_; }
    QLabel* sizeLabel() const { return sizeLabel_; }
    QLabel* filmLabel() const { return filmLabel_; }
    ThumbnailRatingWidget* ratingWidget() const { return ratingWidget_; }
    DeferredImage_Loaded* loadedImage() const { return loadedImage_; }
    DeferredImage_Rendered* renderedImage() const { return renderedImage_; }

protected:
    // The browser's single-image menu, or its multi-image menu when the cell is one of two or
    // more selected images.
    void showContextMenu(QContextMenuEvent* event) override;
    // Makes the contents on the first showing.
    void showEvent(QShowEvent* event) override;

private:
    bool showsRendered() const;

    QWidget* thumbnailHolder_ = nullptr;
    QWidget* infoPanel_ = nullptr;
    QLabel* dateLabel_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QLabel* filmLabel_ = nullptr;
    ThumbnailRatingWidget* ratingWidget_ = nullptr;
    std::string path_;
    std::string projectId_;
    std::string entryId_;
    bool hasEdit_ = false;
    std::string filmCaption_;
    bool square_ = false; // the grid's "square" flag when the cell was made
    DeferredImage_Loaded* loadedImage_ = nullptr;
    DeferredImage_Rendered* renderedImage_ = nullptr;
};

} // namespace lumivant
