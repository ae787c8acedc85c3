#include "ui/BrowserImagePreview.h"

#include "app/BackgroundWork.h"
#include "app/Handover.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "catalog/CatalogRepository.h"
#include "catalog/FsUtil.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "imaging/IccManager.h"
#include "ui/CommandHandlerLinks.h"
#include "ui/UserInput.h"
#include "ui/views/ImageViewer.h"
#include "ui/widgets/StyleSheet.h"
#include "ui/widgets/ThumbnailRatingWidget.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <exception>

namespace lumivant {

namespace {
constexpr std::string_view kBrowserImagePreviewTag = "[Browser]";
const QPoint kInfoPosition(40, 70); // from the left and from the bottom
std::atomic<int> runningLoadCount{0};
} // namespace

bool BrowserImagePreview::previewFullscreen = true;
bool BrowserImagePreview::mainWindowWasFullScreen = false;

void showFullscreenPreview(PreviewFirstPicture firstPicture) {
    if (BrowserModel::instance().selectedItems().size() != 1) {
        return;
    }
    QWidget* mainWindow = UIStateStore::instance().mainWindow;
    BrowserImagePreview::mainWindowWasFullScreen = mainWindow != nullptr && mainWindow->isFullScreen();
    BrowserImagePreview& preview = BrowserImagePreview::over(mainWindow);
    // Not modal: Qt drops the keys the window system still hands to a window that a modal one
    // blocks, and keys typed right after Space reach the main window before the preview has the
    // focus. The preview takes every window's input while it is open (eventFilter).
    QEventLoop loop;
    const auto ended = QObject::connect(&preview, &QDialog::finished, &loop, &QEventLoop::quit);
    preview.openOn(std::move(firstPicture));
    loop.exec(QEventLoop::DialogExec);
    QObject::disconnect(ended);
    preview.letGo();
    // Without a main window to take it along at the end, nothing would ever free it.
    if (preview.parent() == nullptr) preview.deleteLater();
}

// One preview a main window: closed, it is hidden, not destroyed, its window still known to the
// window system's connection. A window manager gives the open preview the keyboard, so the keys
// typed right after its closing key are addressed to its window, and Qt drops the keys of a window
// it no longer knows. Kept, the window hands them on, and they are the browser's. It holds nothing
// of its image, filters nothing and steps no more while closed (letGo).
BrowserImagePreview& BrowserImagePreview::over(QWidget* mainWindow) {
    static QPointer<BrowserImagePreview> shared;
    if (shared && shared->parentWidget() != mainWindow) {
        delete shared; // the main window it was made over is not the one asking
    }
    if (!shared) shared = new BrowserImagePreview(mainWindow);
    return *shared;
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

    // The stars rate the selection, which is the shown file.
    connect(ratingWidget_, &ThumbnailRatingWidget::ratingChanged, this,
            [](int rating) { links::setRating(rating, std::string()); });

    CommandManager& commands = CommandManager::instance();
    commands.addControl(ck::fs_preview::ArrowUp, nullptr, this, SLOT(key_Up()));
    commands.addControl(ck::fs_preview::ArrowDown, nullptr, this, SLOT(key_Down()));
    commands.addControl(ck::fs_preview::ArrowLeft, nullptr, this, SLOT(key_Left()));
    commands.addControl(ck::fs_preview::ArrowRight, nullptr, this, SLOT(key_Right()));

    infoTimer_.setInterval(kInfoHideMs);
    connect(&infoTimer_, &QTimer::timeout, infoWidget_, &QWidget::hide);
    viewer_->installEventFilter(this);
}

BrowserImagePreview::~BrowserImagePreview() { letGo(); }

void BrowserImagePreview::openOn(PreviewFirstPicture firstPicture) {
    // A new link: whatever an earlier opening's loads and timers deliver is stale.
    link_ = std::make_shared<LoadLink>();
    link_->preview = this;
    closed_ = false;
    infoAfterLoad_ = false;
    firstPicture_ = std::move(firstPicture);
    infoWidget_->hide();
    messageLabel_->hide();
    BrowserModel& model = BrowserModel::instance();
    subscriptions_ += model.ratingChanged().subscribe([this](const std::string&) { onRatingChanged(); });
    if (!model.selectedItems().empty()) {
        setPath(model.selectedItems().front());
    }
    UIStateStore::instance().switchToFullscreenPreview();
    QCoreApplication::instance()->installEventFilter(this);
    show();
}

void BrowserImagePreview::letGo() {
    if (!closed_) done(QDialog::Rejected);
    // A load still running delivers nothing and ends at its next step.
    link_->preview = nullptr;
    loads_.cancel();
    subscriptions_.dispose();
    QCoreApplication::instance()->removeEventFilter(this);
    infoTimer_.stop();
    displayImage_ = cv::Mat();
    firstPicture_ = {};
    viewer_->setImage(QImage(), true);
}

// However it closes (a key, the window's close button), the browser has the keys back at once:
// keys typed right after the closing key come in the same delivery, before this window is gone,
// and are the browser's (Ctrl+A and Return open the editor). Hidden, not closed: closing would
// destroy the window that the keys typed after it may still be addressed to.
void BrowserImagePreview::done(int result) {
    if (!closed_) {
        closed_ = true;
        UIStateStore::instance().switchToBrowser();
    }
    setResult(result);
    hide();
    emit finished(result); // what showFullscreenPreview waits for; nothing listens to accepted or rejected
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
    entry_ = entry;
    if (!UIStateStore::instance().isProjectsFunction()) {
        projectEntryId_.clear();
        path_ = entry;
    } else {
        projectEntryId_ = entry;
        path_ = BrowserModel::instance().projectEntryPath(entry);
    }
}

void BrowserImagePreview::showFirstPicture() {
    const QImage picture = firstPicture_ ? firstPicture_(entry_) : QImage();
    if (picture.isNull()) {
        return;
    }
    viewer_->show();
    viewer_->setImage(picture, true);
    messageLabel_->hide();
}

void BrowserImagePreview::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    setFullscreenMode(previewFullscreen);
    showFirstPicture();
    QTimer::singleShot(kFirstLoadDelayMs, this, [this, opening = std::weak_ptr<LoadLink>(link_)] {
        if (!closed_ && opening.lock() == link_) loadAndShowWithInfo();
    });
}

int BrowserImagePreview::runningLoads() { return runningLoadCount.load(); }

std::function<void(std::stop_token)>& BrowserImagePreview::loadStartingHook() {
    static std::function<void(std::stop_token)> hook;
    return hook;
}

void BrowserImagePreview::loadAndShowWithInfo() {
    infoAfterLoad_ = true;
    loadAndShow();
}

void BrowserImagePreview::loadAndShow() {
    loading_ = true;
    setCursor(Qt::WaitCursor);

    // Everything the load needs from the GUI thread's state is read here; the thread gets copies.
    FullscreenPreviewRequest request{path_, projectEntryId_, UIStateStore::instance().uiState().browser.filmPreview,
                                     IccManager::instance().displayProfile()};
    // Counted from the request until the load ends or is dropped unrun (the count goes with the job).
    ++runningLoadCount;
    const std::shared_ptr<void> counted(nullptr, [](std::nullptr_t) { --runningLoadCount; });
    // The lane raises the stop of a load a newer one overtakes (or the dialog's end): it ends at
    // its next step, and a result already on its way is not shown.
    loads_.post([request = std::move(request), link = link_, hook = loadStartingHook(), counted](std::stop_token stop) {
        const auto stale = [&stop] { return stop.stop_requested(); };
        std::optional<FullscreenPreviewPicture> picture;
        try {
            if (hook) hook(stop);
            picture = loadFullscreenPreview(request, stale);
        } catch (const std::exception& e) {
            log(levels::error, kBrowserImagePreviewTag, "Preview load failed:", e.what());
            picture = FullscreenPreviewPicture{};
        }
        if (picture && !stale() && QCoreApplication::instance() != nullptr) {
            postToApplication([link, stop, picture = std::move(*picture)]() mutable {
                if (link->preview != nullptr && !stop.stop_requested()) {
                    link->preview->finishLoad(std::move(picture));
                }
            });
        }
    });
}

void BrowserImagePreview::finishLoad(FullscreenPreviewPicture picture) {
    using Outcome = FullscreenPreviewPicture::Outcome;
    if (picture.outcome == Outcome::Shown) {
        displayImage_ = std::move(picture.displayImage);
        viewer_->show();
        viewer_->setImage(picture.picture, true);
        messageLabel_->hide();
    } else {
        displayImage_ = cv::Mat();
        if (picture.outcome == Outcome::TransformFailed) {
            viewer_->setImage(QImage(), true);
        }
        viewer_->hide();
        messageLabel_->setText(QString::fromUtf8(picture.outcome == Outcome::TransformFailed ? kTransformFailedText
                                                                                            : kLoadFailedText));
        messageLabel_->show();
    }
    loading_ = false;
    unsetCursor();
    if (infoAfterLoad_) {
        infoAfterLoad_ = false;
        updateInfo();
    }
}

int BrowserImagePreview::storedRating() const {
    // Also a rating still waiting for the catalog's write lock, of an image whose row waits too.
    return CatalogRepository::instance().ratingsByPath({path_}).front();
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
        log(levels::error, kBrowserImagePreviewTag, "Rating update failed:", e.what());
    }
}

void BrowserImagePreview::key_Up() { showPrevious(); }
void BrowserImagePreview::key_Left() { showPrevious(); }
void BrowserImagePreview::key_Down() { showNext(); }
void BrowserImagePreview::key_Right() { showNext(); }

void BrowserImagePreview::showPrevious() {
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
    if (closed_) return; // a closed preview, kept for its window, steps no more
    BrowserModel::instance().setSelection({entry});
    UIStateStore::instance().publish();
    setPath(entry);
    showFirstPicture();
    loadAndShowWithInfo();
}

// While the preview is open, the input of another window (the main window behind) is the
// preview's: a closing key closes it, the rest does nothing there. The arrow commands took theirs
// before (LumivantApp::notify).
bool BrowserImagePreview::inputOfAnotherWindow(QObject* watched, QEvent* event) {
    if (closed_ || !isUserInput(event->type())) return false;
    if (auto* window = qobject_cast<QWindow*>(watched)) {
        if (window == windowHandle()) return false;
    } else if (auto* widget = qobject_cast<QWidget*>(watched)) {
        if (widget->window() == this) return false;
    } else {
        return false;
    }
    if (event->type() == QEvent::KeyPress) keyPressEvent(static_cast<QKeyEvent*>(event));
    return true;
}

bool BrowserImagePreview::eventFilter(QObject* watched, QEvent* event) {
    if (inputOfAnotherWindow(watched, event)) return true;
    if (watched == viewer_ && event->type() == QEvent::MouseMove) {
        infoWidget_->show();
        infoTimer_.stop();
        infoTimer_.start();
    }
    return QDialog::eventFilter(watched, event);
}

void BrowserImagePreview::keyPressEvent(QKeyEvent* event) {
    const bool closingKey = event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape;
    if (closingKey && !event->isAutoRepeat()) {
        reject();
    }
}

void BrowserImagePreview::resizeEvent(QResizeEvent*) {
    infoWidget_->move(kInfoPosition.x(), height() - kInfoPosition.y());
}

} // namespace lumivant
