/*
 * Shows one image of the grid as a picture above its name, date, size, film and stars. The widgets
 * are made at the first show and can be dropped and made again, so methods that touch them first
 * check isBuilt. Two pictures share one place: the plain one loads first, its ready signal starts
 * a render if the catalog holds an edit, and the render's ready signal refreshes the info and
 * swaps the pictures. The edit is read from the catalog at each use, while hasEdit_ remembers
 * whether the last refresh found one.
 */
#include "ui/lists/BrowserItem.h"

#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "catalog/FsUtil.h"
#include "imaging/FileKinds.h"
#include "profiles/CoreAssetsManager.h"
#include "session/EditorSession.h"
#include "ui/CommandHandlerLinks.h"
#include "ui/lists/CellPreviewPicture.h"
#include "ui/lists/ListMenus.h"
#include "ui/widgets/DeferredImage_Loaded.h"
#include "ui/widgets/DeferredImage_Rendered.h"
#include "ui/widgets/ThumbnailRatingWidget.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace lumivant {

namespace {

// Left free on each side of the picture unless the cell is square: a cell 200 wide then has a
// picture of 200 - 2 * 4 = 192.
constexpr int kThumbnailMargin = 4;
constexpr int kCornerRadius = 7;

// A label of outside text: never read as rich text, so a file named "<img src=...>" shows as typed.
QLabel* infoLabel(const char* property) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setProperty(property, true);
    return label;
}

} // namespace

BrowserItem::BrowserItem(std::string path, std::string projectId, std::string entryId, const QSize& size,
                         QWidget* parent)
    : BaseListItem(size, parent), path_(std::move(path)), projectId_(std::move(projectId)),
      entryId_(std::move(entryId)) {
    // Read once here, so every later build of the contents keeps the shape the cell was made with.
    square_ = UIStateStore::instance().uiState().browser.grid.square;
}

void BrowserItem::ensureBuilt() {
    if (isBuilt()) {
        return;
    }
    // The cell's size must be set by now, since the fixed sizes below come from it: the picture
    // takes w by w at the top and the info the remaining h - w, which is 62 for 200 by 262 and 0
    // for 200 by 200.
    const int w = width(), h = height();

    thumbnailHolder_ = new QWidget(this);
    thumbnailHolder_->move(0, 0);
    thumbnailHolder_->setFixedSize(w, w);
    thumbnailHolder_->setAttribute(Qt::WA_TranslucentBackground);
    auto* thumbnailLayout = new QHBoxLayout(thumbnailHolder_);
    const int margin = square_ ? 0 : kThumbnailMargin;
    thumbnailLayout->setContentsMargins(margin, margin, margin, margin);
    thumbnailLayout->setAlignment(Qt::AlignCenter);
    const int side = square_ ? w : w - 2 * kThumbnailMargin;
    const DeferredImage::Config config{.size = QSize(side, side), .cover = square_, .cornerRadius = kCornerRadius};
    loadedImage_ = new DeferredImage_Loaded(path_, config);
    loadedImage_->projectEntryId = entryId_;
    renderedImage_ = new DeferredImage_Rendered(config);
    // Hidden until a render has ended, so the plain picture is seen in the meantime.
    renderedImage_->hide();
    thumbnailLayout->addWidget(loadedImage_);
    thumbnailLayout->addWidget(renderedImage_);

    infoPanel_ = new QWidget(this);
    infoPanel_->move(0, w);
    infoPanel_->setFixedSize(w, h - w);
    infoPanel_->setAttribute(Qt::WA_TranslucentBackground);
    auto* infoLayout = new QVBoxLayout(infoPanel_);
    infoLayout->setContentsMargins(8, 4, 8, 4);
    infoLayout->setSpacing(1);
    infoLayout->setAlignment(Qt::AlignTop);
    nameLabel_ = infoLabel("list_item_primary");
    infoLayout->addWidget(nameLabel_);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    dateLabel_ = infoLabel("list_item_secondary");
    sizeLabel_ = infoLabel("list_item_secondary");
    row->addWidget(dateLabel_);
    row->addStretch();
    row->addWidget(sizeLabel_);
    infoLayout->addLayout(row);
    filmLabel_ = infoLabel("list_item_film");
    infoLayout->addWidget(filmLabel_);
    ratingWidget_ = new ThumbnailRatingWidget(10, 2, Qt::white, Qt::darkGray, Qt::lightGray);
    infoLayout->addWidget(ratingWidget_);

    // Registered with the base class by pointer; dropContents has to take out the same four labels
    // before it deletes them.
    addStyledWidget(dateLabel_);
    addStyledWidget(sizeLabel_);
    addStyledWidget(nameLabel_);
    addStyledWidget(filmLabel_);
    for (QLabel* label : {dateLabel_, sizeLabel_, nameLabel_, filmLabel_}) {
        // The cell may have been selected while it had no labels, so they take the present state
        // here.
        label->setProperty("selected", isSelected());
    }

    connect(ratingWidget_, &ThumbnailRatingWidget::ratingChanged, this,
            [this](int rating) { links::setRating(rating, path_); });
    // A preview that failed leaves the rendered picture alone; the info is read again, so a file
    // that went missing since the cell was made shows no date.
    connect(loadedImage_, &DeferredImage::ready, this, [this] {
        if (loadedImage_->result().loadFailed) {
            refreshInfo();
        } else {
            refreshRendered();
        }
    });
    connect(renderedImage_, &DeferredImage::ready, this, [this] {
        refreshInfo();
        updateVisibleImage();
    });

    refreshInfo();
    // Children made while their parent is already being shown stay hidden until they are shown
    // themselves.
    thumbnailHolder_->show();
    infoPanel_->show();
}

void BrowserItem::dropContents() {
    if (!isBuilt()) {
        return;
    }
    for (QWidget* label : {static_cast<QWidget*>(dateLabel_), static_cast<QWidget*>(sizeLabel_),
                           static_cast<QWidget*>(nameLabel_), static_cast<QWidget*>(filmLabel_)}) {
        // Done before the deletions, or the base class would be left with pointers to deleted
        // labels.
        removeStyledWidget(label);
    }
    // Both pictures are children of the holder, so they go before it: deleting the holder first
    // would destroy them, and these lines would then delete them a second time.
    delete renderedImage_;
    delete loadedImage_;
    delete thumbnailHolder_;
    delete infoPanel_; // with the labels and the stars
    // The destructor deletes both pictures as well, which does nothing on null. The path, hasEdit_
    // and the film caption stay with the cell.
    renderedImage_ = nullptr;
    loadedImage_ = nullptr;
    thumbnailHolder_ = nullptr;
    infoPanel_ = nullptr;
    dateLabel_ = sizeLabel_ = nameLabel_ = filmLabel_ = nullptr;
    ratingWidget_ = nullptr;
}

void BrowserItem::showEvent(QShowEvent* event) {
    BaseListItem::showEvent(event);
    // Does nothing while the contents exist; after dropContents, this is where they come back.
    ensureBuilt();
}

BrowserItem::~BrowserItem() {
    // Left to QWidget's destructor, the pictures would go only after this class's own members had
    // been destroyed. In a cell without contents both are null.
    delete renderedImage_;
    delete loadedImage_;
}

std::optional<EditSettings> BrowserItem::loadEdit() const {
    const CatalogRepository& catalog = CatalogRepository::instance();
    // A project entry has an edit of its own, so it is asked for by entry and never falls back to
    // the edit found by path.
    if (!entryId_.empty()) {
        return catalog.loadProjectEntryEdit(entryId_);
    }
    if (const std::optional<CatalogEntry> entry = catalog.findEntryByPath(path_)) {
        return catalog.loadEntryEdit(entry->entryId);
    }
    return std::nullopt;
}

void BrowserItem::refreshInfo() {
    if (!isBuilt()) {
        return;
    }
    // By path, with the ratings still waiting for the catalog's write lock: the image's row may be
    // one of those waiting writes too.
    const int rating = CatalogRepository::instance().ratingsByPath({path_}).front();
    const std::optional<EditSettings> edit = loadEdit();
    // True only on the step from no edit to an edit. hasEdit_ is updated before the render at the
    // end is asked for, so when that render's ready signal calls this method again, editCame is
    // false and the two do not keep calling each other.
    const bool editCame = !hasEdit_ && edit.has_value();
    hasEdit_ = edit.has_value();
    const bool cropped = edit && edit->crop.enabled;
    loadedImage_->setCropBadge(cropped);
    renderedImage_->setCropBadge(cropped);
    if (edit) {
        filmCaption_ = edit->state.film.enabled ? CoreAssetsManager::instance().filmCaptionById(edit->state.film.profile.id)
                                                : std::string();
    }
    ratingWidget_->setRating(rating);

    if (edit) {
        // Three cases: no edit leaves the line blank, an edit with its film off or without a
        // caption says so, and otherwise the caption is shown.
        filmLabel_->setText(filmCaption_.empty() ? QStringLiteral("No film applied")
                                                 : QString::fromStdString(filmCaption_));
        filmLabel_->adjustSize();
    } else {
        filmLabel_->setText(QString());
    }
    nameLabel_->setText(QString::fromStdString(fsutil::fileName(path_)));
    nameLabel_->adjustSize();
    const QFileInfo file(QString::fromStdString(path_));
    dateLabel_->setText(file.exists() ? file.lastModified().toString(QStringLiteral("dd/MM/yyyy, hh:mm")) : QString());
    dateLabel_->adjustSize();
    const PreviewImage& preview = loadedImage_->result();
    sizeLabel_->setText(QStringLiteral("%1x%2").arg(preview.width, 0).arg(preview.height, 0));
    sizeLabel_->adjustSize();
    // Hidden while the width is 0, or the cell would read "0x0" until its picture has loaded.
    sizeLabel_->setVisible(preview.width != 0);
    // An edit stored since the plain picture was drawn (a folder's rows that followed it once
    // another program let the catalog go): the picture is drawn again with it.
    if (editCame && !loadedImage_->sourceImage().empty()) {
        // Asked for only once there is a plain picture to draw from; before that, the ready signal
        // of the plain picture calls refreshRendered anyway.
        refreshRendered();
    }
}

void BrowserItem::refreshRendered() {
    if (!isBuilt() || loadedImage_->result().loadFailed) {
        return;
    }
    if (const std::optional<EditSettings> edit = loadEdit()) {
        // Takes the size of the plain picture, so the swap does not change the space used in the
        // cell.
        renderedImage_->setFixedSize(loadedImage_->size());
        renderedImage_->setInput(loadedImage_->sourceImage());
        renderedImage_->setState(edit->state);
        // Nothing is swapped here: updateVisibleImage runs when the render reports ready, and
        // until then the picture shown stays as it is.
        renderedImage_->scheduleRender();
    } else {
        renderedImage_->reset();
        renderedImage_->hide();
    }
}

void BrowserItem::updateVisibleImage() {
    if (!isBuilt()) {
        return;
    }
    const bool rendered = showsRendered();
    // Both lines use the same flag, so exactly one of the two pictures is set visible.
    renderedImage_->setVisible(rendered);
    loadedImage_->setVisible(!rendered);
}

bool BrowserItem::showsRendered() const {
    // Goes through renderedImage_ unchecked, so callers must test isBuilt first, as
    // updateVisibleImage and previewPicture do.
    return UIStateStore::instance().uiState().browser.filmPreview && !renderedImage_->sourceImage().empty();
}

QImage BrowserItem::previewPicture() const {
    const bool filmPreview = UIStateStore::instance().uiState().browser.filmPreview;
    // With the film preview off no edit is read, so the choice below also sees the image as not
    // edited.
    const std::optional<EditSettings> edit = filmPreview ? loadEdit() : std::nullopt;
    // Just after the editor stored the edit, the cell has no rendered picture of it yet.
    const QImage filmed = edit ? EditorSession::instance().storedFilmedPreview(path_, entryId_, *edit) : QImage();
    // May be asked of a cell without contents: isBuilt is then false, which makes both rendered
    // and wholePictures false, as the pictures read below would be null pointers. Square cells do
    // not count as whole because their picture is made to cover the square.
    switch (cellPreviewPicture({.filmPreview = filmPreview,
                                .edited = edit.has_value(),
                                .filmedPreview = !filmed.isNull(),
                                .rendered = isBuilt() && showsRendered(),
                                .wholePictures = isBuilt() && !square_})) {
    case CellPreviewPicture::Filmed:
        return filmed;
    case CellPreviewPicture::Rendered:
        return renderedImage_->picture();
    case CellPreviewPicture::Loaded:
        return loadedImage_->picture();
    case CellPreviewPicture::None:
        break;
    }
    return {};
}

void BrowserItem::reloadAfterSession() {
    if (!isBuilt()) {
        return; // made later with what the editor stored
    }
    if (isRawFile(path_)) {
        loadedImage_->show();
        renderedImage_->hide();
        // No render is asked for here: the reload's ready signal leads to refreshRendered once the
        // new plain picture is there.
        loadedImage_->reload();
    } else {
        refreshRendered();
    }
    refreshInfo();
}

void BrowserItem::showContextMenu(QContextMenuEvent* event) {
    const BrowserModel& model = BrowserModel::instance();
    menu::MenuContext context;
    context.item = path_;
    if (!entryId_.empty()) {
        context.entry = entryId_;
    }
    // 1 when the image has a stored edit, 0 when it has none.
    context.flags = loadEdit() ? 1 : 0;
    context.count = static_cast<int>(model.selectedItems().size());
    // The menu for several images needs this cell to be among them: with five images selected, a
    // right click on a sixth opens the single menu for that one, though count still says 5.
    const bool multi = context.count >= 2 && model.isSelected(id());
    list_menus::open(this, multi ? list_menus::browserItemMulti : list_menus::browserItemSingle, event->globalPos(),
                     context);
}

} // namespace lumivant
