/*
 * Shows one open document as two stacked pictures at the same place, one loaded from the path and
 * one rendered with the document's edit. When the loaded picture is ready it feeds the rendered
 * one, and when that is ready updateVisibleImage() decides which of the two is seen. UI state
 * changes repeat that decision, while edit changes repeat the rendering.
 */
#include "ui/lists/FilmStripItem.h"

#include "app/UIStateStore.h"
#include "commands/EditorMenus.h"
#include "commands/MenuBuilder.h"
#include "session/EditorSession.h"
#include "ui/widgets/DeferredImage_Loaded.h"
#include "ui/widgets/DeferredImage_Rendered.h"

#include <QContextMenuEvent>

namespace lumivant {

namespace {

DeferredImage::Config cellPicture(QSize size) {
    DeferredImage::Config config;
    config.size = size;
    config.cover = true;
    config.cornerRadius = FilmStripItem::kCornerRadius;
    return config;
}

} // namespace

FilmStripItem::FilmStripItem(std::string path, QSize size, QWidget* parent)
    : BaseListItem(size, parent), path_(std::move(path)),
      loadedImage_(std::make_unique<DeferredImage_Loaded>(path_, cellPicture(size))),
      renderedImage_(std::make_unique<DeferredImage_Rendered>(cellPicture(size))) {
    // The pictures are owned twice, by the smart pointers and as child widgets. The members are
    // destroyed before the QWidget base and take themselves off its child list, so each is deleted
    // once.
    loadedImage_->setParent(this);
    renderedImage_->setParent(this);
    loadedImage_->move(0, 0);
    renderedImage_->move(0, 0);
    renderedImage_->hide();

    EditorSession& session = EditorSession::instance();
    subscriptions +=
        UIStateStore::instance().uiStateSubject().subscribe([this](const UIState&) { updateVisibleImage(); });
    subscriptions += session.editSettingsSubject().subscribe([this](const EditSettings&) {
        // The subject carries settings without a path, so the cell compares the current document's
        // path with its own.
        const Document* current = EditorSession::instance().currentDocument();
        if (current != nullptr && current->path == path_) {
            refreshRendered();
        }
    });
    subscriptions += session.filmstripEditedSubject().subscribe([this](int) { refreshRendered(); });
    connect(loadedImage_.get(), &DeferredImage::ready, this, &FilmStripItem::refreshRendered);
    connect(renderedImage_.get(), &DeferredImage::ready, this, &FilmStripItem::updateVisibleImage);
}

FilmStripItem::~FilmStripItem() = default;

void FilmStripItem::setSelected(bool selected) {
    BaseListItem::setSelected(selected);
    // Both pictures get the frame, so it stays when the visible one changes.
    loadedImage_->setSelectedFrame(selected);
    renderedImage_->setSelectedFrame(selected);
}

void FilmStripItem::refreshRendered() {
    if (loadedImage_->result().loadFailed) {
        return;
    }
    const Document* document = EditorSession::instance().findDocument(path_);
    if (document == nullptr) {
        return;
    }
    const cv::Mat preview = loadedImage_->sourceImage();
    // No preview yet: the loaded picture's ready signal calls this method again.
    if (preview.empty()) {
        return;
    }
    // Copying a cv::Mat shares its pixels; the clone gives the renderer its own.
    renderedImage_->setInput(preview.clone());
    renderedImage_->setState(document->editSettings.state);
    renderedImage_->scheduleRender();
}

void FilmStripItem::updateVisibleImage() {
    // Until the rendered picture holds an image the loaded one stays visible, so the cell does not
    // go blank while rendering.
    const bool rendered =
        UIStateStore::instance().uiState().editor.view.preview && !renderedImage_->sourceImage().empty();
    renderedImage_->setVisible(rendered);
    loadedImage_->setVisible(!rendered);
}

void FilmStripItem::showContextMenu(QContextMenuEvent* event) {
    const menu::MenuContext context{.item = path_};
    menu::exec(this, menu_defs::filmStripItemContextMenu(), event->globalPos(), context);
}

} // namespace lumivant
