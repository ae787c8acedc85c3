#include "ui/BrowserImagePreview.h"

#include "app/Log.h"
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "catalog/FsUtil.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "imaging/ColorToneTransform.h"
#include "imaging/FileKinds.h"
#include "imaging/IccManager.h"
#include "imaging/IccTransform.h"
#include "imaging/ImageConversions.h"
#include "imaging/ImageGeometry.h"
#include "imaging/UniLoader.h"
#include "profiles/CoreAssetsManager.h"
#include "session/DeviceManager.h"
#include "session/LumivantProcessor.h"
#include "state/EditSettings.h"
#include "ui/CommandHandlerLinks.h"
#include "ui/views/ImageViewer.h"
#include "ui/widgets/StyleSheet.h"
#include "ui/widgets/ThumbnailRatingWidget.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

#include <algorithm>
#include <exception>

namespace lumivant {

namespace {
constexpr std::string_view kTag = "[Browser]";
constexpr const char* kFilmError = "Preview Film process error:";
const QPoint kInfoPosition(40, 70); // from the left and from the bottom
} // namespace

bool BrowserImagePreview::previewFullscreen = true;
bool BrowserImagePreview::mainWindowWasFullScreen = false;

void showFullscreenPreview() {
    if (BrowserModel::instance().selectedItems().size() != 1) {
        return;
    }
    QWidget* mainWindow = UIStateStore::instance().mainWindow;
    BrowserImagePreview::mainWindowWasFullScreen = mainWindow != nullptr && mainWindow->isFullScreen();
    BrowserImagePreview preview(mainWindow);
    preview.exec();
}

BrowserImagePreview::BrowserImagePreview(QWidget* parent)
    : QDialog(parent), viewer_(new ImageViewer), nameLabel_(new QLabel), messageLabel_(new QLabel),
      infoWidget_(new QWidget(this)),
      ratingWidget_(new ThumbnailRatingWidget(20, 5, Qt::white, Qt::darkGray, Qt::lightGray)) {
    setObjectName(QStringLiteral("BrowserImagePreview"));
    setStyleSheet(appStyleSheet());
    setFullscreenMode(previewFullscreen);

    viewer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QHBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(viewer_);
    layout->addWidget(messageLabel_);

    infoWidget_->setObjectName(QStringLiteral("FullscreenPreviewInfoWidget"));
    infoWidget_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* infoLayout = new QHBoxLayout(infoWidget_);
    // A file name is outside input: never read as markup.
    nameLabel_->setTextFormat(Qt::PlainText);
    nameLabel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    ratingWidget_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    infoLayout->addWidget(nameLabel_);
    infoLayout->addWidget(ratingWidget_);
    infoWidget_->hide();

    BrowserModel& model = BrowserModel::instance();
    subscriptions_ += model.ratingChanged().subscribe([this](const std::string&) { onRatingChanged(); });
    // The stars rate the selection, which is the shown file.
    connect(ratingWidget_, &ThumbnailRatingWidget::ratingChanged, this,
            [](int rating) { links::setRating(rating, std::string()); });

    if (!model.selectedItems().empty()) {
        setPath(model.selectedItems().front());
    }

    CommandManager& commands = CommandManager::instance();
    commands.addControl(ck::fs_preview::ArrowUp, nullptr, this, SLOT(key_Up()));
    commands.addControl(ck::fs_preview::ArrowDown, nullptr, this, SLOT(key_Down()));
    commands.addControl(ck::fs_preview::ArrowLeft, nullptr, this, SLOT(key_Left()));
    commands.addControl(ck::fs_preview::ArrowRight, nullptr, this, SLOT(key_Right()));

    UIStateStore::instance().switchToFullscreenPreview();

    infoTimer_.setInterval(kInfoHideMs);
    connect(&infoTimer_, &QTimer::timeout, infoWidget_, &QWidget::hide);
    viewer_->installEventFilter(this);
}

BrowserImagePreview::~BrowserImagePreview() {
    subscriptions_.dispose();
    UIStateStore::instance().switchToBrowser();
}

void BrowserImagePreview::setFullscreenMode(bool fullscreen) {
    previewFullscreen = fullscreen;
    if (fullscreen) {
        const Qt::WindowFlags wanted = windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
        // Changing the flags of a shown window hides it: only when they change.
        if (wanted != windowFlags()) {
            setWindowFlags(wanted);
        }
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = mainWindowWasFullScreen ? screen->geometry() : screen->availableGeometry();
            setGeometry(area);
            setFixedSize(area.size());
        }
    } else {
        resize(1600, 900);
    }
    move(0, 0);
}

void BrowserImagePreview::setPath(const std::string& entry) {
    if (!UIStateStore::instance().isProjectsFunction()) {
        projectEntryId_.clear();
        path_ = entry;
    } else {
        projectEntryId_ = entry;
        path_ = BrowserModel::instance().projectEntryPath(entry);
    }
}

void BrowserImagePreview::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    setFullscreenMode(previewFullscreen);
    QTimer::singleShot(kFirstLoadDelayMs, this, [this] {
        loadAndShow();
        updateInfo();
    });
}

std::optional<EditSettings> BrowserImagePreview::loadEdit() const {
    const CatalogRepository& catalog = CatalogRepository::instance();
    if (!projectEntryId_.empty()) {
        return catalog.loadProjectEntryEdit(projectEntryId_);
    }
    if (const std::optional<CatalogEntry> entry = catalog.findEntryByPath(path_)) {
        return catalog.loadEntryEdit(entry->entryId);
    }
    return std::nullopt;
}

void BrowserImagePreview::loadAndShow() {
    loading_ = true;
    image_ = cv::Mat();
    setCursor(Qt::WaitCursor);

    const std::optional<EditSettings> edit = loadEdit();
    EditSettings settings = edit ? *edit : EditSettings{};
    {
        const std::unique_ptr<UniLoader> loader = UniLoader::create(path_, &settings, false, false);
        loader->load();
        loader->decode();
        image_ = loader->image();
    }
    if (image_.empty()) {
        loading_ = false;
        unsetCursor();
        viewer_->hide();
        messageLabel_->setText(QString::fromUtf8(kLoadFailedText));
        messageLabel_->show();
        return;
    }

    // A conversion between equal profiles is a copy of the whole image: skipped.
    const IccManager& icc = IccManager::instance();
    const IccProfileHandle working = icc.defaultProfile();
    if (isRasterFile(path_)) {
        const IccProfileHandle source = icc.findProfile(settings.source.icc_profile);
        cv::Mat converted;
        if (source != nullptr && source != working && iccTransformLinear(image_, source, converted, working)) {
            image_ = converted;
        }
    }
    if (edit && UIStateStore::instance().uiState().browser.filmPreview) {
        develop(settings);
    }

    const IccProfileHandle display = icc.displayProfile();
    bool transformed = true;
    if (display == working) {
        displayImage_ = image_;
    } else {
        transformed = iccTransformParallel(image_, working, displayImage_, display);
    }
    QMetaObject::invokeMethod(this, [this, transformed] { showResult(transformed); }, Qt::QueuedConnection);
}

void BrowserImagePreview::develop(EditSettings& edit) {
    if (isRawFile(path_)) {
        const ToneSettings& tone =
            imageFileKind(path_) == kPlatformRawFileKind ? edit.apple_raw.tone : edit.lum_raw.tone;
        image_ = imaging::adjustToneBGR_LUT(image_, tone);
    }
    if (edit.crop.enabled) {
        image_ = applyAllTransforms(image_, edit.crop, true);
    }
    CoreAssetsManager::instance().applyProfiles(edit.state);
    const cv::Mat input = toFloatRGBA(image_);
    LumivantProcessor processor;
    processor.makeInput(input);
    GpuDeviceManager& devices = DeviceManager::instance();
    const void* queue = devices.commandQueue();
    if (queue == nullptr) {
        log(levels::error, kTag, kFilmError, "No command queue available.");
        return; // the unprocessed image is shown
    }
    bool filmed = false;
    try {
        filmed = processor.process(edit.state, queue, true);
    } catch (const std::exception& e) {
        log(levels::error, kTag, kFilmError, e.what());
    }
    devices.releaseCommandQueue(queue);
    if (filmed) {
        image_ = toBGR8(processor.output());
    }
}

void BrowserImagePreview::showResult(bool transformed) {
    if (transformed) {
        viewer_->show();
        viewer_->setImage(matToQImage(displayImage_), true);
        messageLabel_->hide();
    } else {
        viewer_->setImage(QImage(), true);
        viewer_->hide();
        messageLabel_->setText(QString::fromUtf8(kTransformFailedText));
        messageLabel_->show();
    }
    image_ = cv::Mat();
    loading_ = false;
    unsetCursor();
}

int BrowserImagePreview::storedRating() const {
    const std::optional<CatalogEntry> entry = CatalogRepository::instance().findEntryByPath(path_);
    return entry ? entry->rating : 0;
}

void BrowserImagePreview::updateInfo() {
    nameLabel_->setText(QString::fromStdString(fsutil::fileName(path_)));
    nameLabel_->adjustSize();
    ratingWidget_->setRating(storedRating());
    infoWidget_->adjustSize();
    infoWidget_->show();
    infoTimer_.stop();
    infoTimer_.start();
}

void BrowserImagePreview::onRatingChanged() {
    try {
        ratingWidget_->setRating(storedRating());
    } catch (const std::exception& e) {
        log(levels::error, kTag, "Rating update failed:", e.what());
    }
}

void BrowserImagePreview::key_Up() { showPrevious(); }
void BrowserImagePreview::key_Left() { showPrevious(); }
void BrowserImagePreview::key_Down() { showNext(); }
void BrowserImagePreview::key_Right() { showNext(); }

void BrowserImagePreview::showPrevious() {
    if (loading_) {
        return;
    }
    const BrowserModel& model = BrowserModel::instance();
    const std::vector<std::string>& list = model.visibleItems();
    if (list.empty() || model.selectedItems().empty()) {
        return;
    }
    const auto current = std::find(list.begin(), list.end(), model.selectedItems().front());
    if (current == list.begin()) {
        return; // no wrap-around
    }
    // A selection no longer listed steps back from the end.
    showEntry(*std::prev(current));
}

void BrowserImagePreview::showNext() {
    if (loading_) {
        return;
    }
    const BrowserModel& model = BrowserModel::instance();
    const std::vector<std::string>& list = model.visibleItems();
    if (model.selectedItems().empty()) {
        return;
    }
    const auto current = std::find(list.begin(), list.end(), model.selectedItems().front());
    if (current == list.end() || std::next(current) == list.end()) {
        return;
    }
    showEntry(*std::next(current));
}

void BrowserImagePreview::showEntry(const std::string& entry) {
    BrowserModel::instance().setSelection({entry});
    UIStateStore::instance().publish();
    setPath(entry);
    loadAndShow();
    updateInfo();
}

bool BrowserImagePreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewer_ && event->type() == QEvent::MouseMove) {
        infoWidget_->show();
        infoTimer_.stop();
        infoTimer_.start();
    }
    return QDialog::eventFilter(watched, event);
}

void BrowserImagePreview::keyPressEvent(QKeyEvent* event) {
    const bool closingKey = event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape;
    if (closingKey && !event->isAutoRepeat() && !loading_) {
        close();
    }
}

void BrowserImagePreview::resizeEvent(QResizeEvent*) {
    infoWidget_->move(kInfoPosition.x(), height() - kInfoPosition.y());
}

} // namespace lumivant
