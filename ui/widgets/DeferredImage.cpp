/*
 * Shows images after a background colour conversion, one at a time per widget. setImage either
 * queues the call or passes it to applyImage, which records the source, raises converting_ and
 * hands the pixels to the pool. The result returns to the GUI thread in finishConversion, which
 * stores it, emits ready() and drains pending_. An empty image skips the pool and brings back the
 * placeholder with a status text. mutex_ guards the picture, source and status; pending_ and the
 * label have no lock and belong to the GUI thread.
 */
#include "ui/widgets/DeferredImage.h"

#include "app/BackgroundWork.h"
#include "app/Log.h"
#include "imaging/DisplayPicture.h"
#include "imaging/IccManager.h"
#include "imaging/ImageConversions.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <exception>

namespace lumivant {

namespace {

// Returned by reference so that one function-local variable serves both the setter and applyImage;
// null means no override.
IccProfileHandle& displayProfileOverride() {
    static IccProfileHandle profile = nullptr; // GUI thread only
    return profile;
}

} // namespace

DeferredImage::DeferredImage(const Config& config) : QWidget(nullptr), config_(config) {
    setFixedSize(config_.size);
    statusLabel_ = new QLabel(this);
    statusLabel_->setAlignment(Qt::AlignCenter);
    statusLabel_->setWordWrap(true);
    statusLabel_->setStyleSheet("QLabel { color: #959595; font-size: 11px; background: transparent; }");
    statusLabel_->setGeometry(0, 0, config_.size.width(), config_.size.height());
    statusLabel_->setText(statusTextFor(NoError));
    statusLabel_->show();
}

// Posted steps test this flag on the GUI thread, where the destructor runs too, so none can start
// on a half-destroyed widget.
DeferredImage::~DeferredImage() { conversionAsync_->alive.store(false); }

void DeferredImage::setDisplayProfileOverride(IccProfileHandle profile) { displayProfileOverride() = profile; }

QString DeferredImage::statusTextFor(ErrorStatus status) {
    switch (status) {
    case NotFound:
        return QStringLiteral("Image not found");
    case LoadFailed:
        return QStringLiteral("Error loading");
    default:
        return QStringLiteral("Loading");
    }
}

cv::Mat DeferredImage::sourceImage() const {
    if (converting_.load()) {
        return {};
    }
    const std::lock_guard lock(mutex_);
    return source_;
}

QImage DeferredImage::picture() const {
    const std::lock_guard lock(mutex_);
    return picture_;
}

DeferredImage::ErrorStatus DeferredImage::status() const {
    const std::lock_guard lock(mutex_);
    return status_;
}

// isHidden() reports only an explicit hide(), so the text is also right while the cell itself has
// not been shown yet.
QString DeferredImage::statusText() const { return statusLabel_->isHidden() ? QString() : statusLabel_->text(); }

void DeferredImage::setSelectedFrame(bool selected) {
    if (selected != selectedFrame_) {
        selectedFrame_ = selected;
        update();
    }
}

void DeferredImage::setCropBadge(bool badge) {
    if (badge != cropBadge_) {
        cropBadge_ = badge;
        update();
    }
}

// Testing pending_ as well keeps the order when a slot of ready() calls back in: converting_ is
// already clear then, but older calls may still wait.
void DeferredImage::setImage(cv::Mat image, ErrorStatus status) {
    // Queued behind the running conversion and served in call order when it ends.
    if (converting_.load() || !pending_.empty()) {
        pending_.emplace_back(std::move(image), status);
        return;
    }
    applyImage(std::move(image), status);
}

void DeferredImage::applyImage(cv::Mat image, ErrorStatus status) {
    if (image.empty()) {
        {
            const std::lock_guard lock(mutex_);
            source_ = cv::Mat();
            picture_ = QImage();
            status_ = status;
        }
        statusLabel_->setText(statusTextFor(status));
        statusLabel_->show();
        update();
        emit ready();
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        status_ = NoError;
        source_ = image;
    }
    statusLabel_->hide();
    // Raised before the task is queued, so a setImage call made from here on waits in pending_.
    converting_.store(true);
    // The main window's screen is read here, on the GUI thread; the task gets only copies.
    const IccProfileHandle display =
        displayProfileOverride() != nullptr ? displayProfileOverride() : IccManager::instance().displayProfile();
    BackgroundWork::program().queue("[Image] display conversion",
                                    [this, image = std::move(image), display, async = conversionAsync_](std::stop_token) {
        QImage converted;
        try {
            converted = displayPictureIn(image, display);
        } catch (const std::exception& e) {
            // The null image is still posted after a failure; otherwise converting_ would stay set
            // and the queue would never move on.
            log(levels::error, "[ICC]", "Error in ICC conversion:", e.what());
        }
        postWhileAlive(async, [this, converted = std::move(converted)]() mutable {
            finishConversion(std::move(converted));
        });
    });
}

void DeferredImage::finishConversion(QImage converted) {
    // A failed conversion leaves the previous picture (or the placeholder) as it was.
    if (!converted.isNull()) {
        {
            const std::lock_guard lock(mutex_);
            picture_ = std::move(converted);
        }
        // The picture's size is in device pixels: 400 wide at ratio 2 makes the widget 200 wide,
        // and fractions are cut off. Reading picture_ without the lock works because only the GUI
        // thread writes it.
        const qreal ratio = devicePixelRatioF();
        setFixedSize(static_cast<int>(picture_.width() / ratio), static_cast<int>(picture_.height() / ratio));
        update();
    }
    // Cleared before ready() so that its slots can read sourceImage(), and before drainPending(),
    // whose loop does not run while a conversion is marked.
    converting_.store(false);
    emit ready();
    drainPending();
}

std::function<void(const cv::Mat& rgba, std::stop_token stale)> DeferredImage::renderAnswer(
    const std::shared_ptr<AsyncState>& async, std::function<void()> arrived) {
    // The stop token is tested twice: first to spare the BGR conversion, then again because the
    // request may be overtaken while the step waits for the GUI thread. An empty render still runs
    // arrived().
    return [this, async, arrived = std::move(arrived)](const cv::Mat& rgba, std::stop_token stale) {
        if (stale.stop_requested()) return;
        cv::Mat bgr = rgba.empty() ? cv::Mat() : toBGR8(rgba);
        postWhileAlive(async, [this, arrived, stale = std::move(stale), bgr = std::move(bgr)] {
            if (stale.stop_requested()) return;
            arrived();
            showRendered(bgr);
        });
    };
}

void DeferredImage::showRendered(const cv::Mat& bgr) {
    if (!bgr.empty()) {
        setImage(bgr, NoError);
    }
}

void DeferredImage::drainPending() {
    // Empty images complete at once; a non-empty one starts a conversion and the rest wait for it.
    while (!pending_.empty() && !converting_.load()) {
        // Taken out of the queue before it is applied, because an empty image emits ready() at
        // once and a slot may append to pending_ meanwhile.
        auto [image, status] = std::move(pending_.front());
        pending_.pop_front();
        applyImage(std::move(image), status);
    }
}

void DeferredImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    statusLabel_->setGeometry(0, 0, width(), height());
}

void DeferredImage::paintEvent(QPaintEvent*) {
    const qreal r = config_.cornerRadius;
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const std::lock_guard lock(mutex_);
    if (picture_.isNull()) {
        painter.setBrush(QColor(45, 45, 45, 255));
        painter.drawRoundedRect(QRectF(0, 0, w, h), r, r);
        return;
    }
    // Using the picture as the fill brush rounds its corners with antialiased edges, without a
    // clip path.
    painter.setBrush(QBrush(picture_));
    painter.drawRoundedRect(QRectF(0, 0, w, h), r, r);
    if (cropBadge_) {
        const QPixmap badge(QStringLiteral(":/buttons/btnCropOffNormal.png"));
        if (!badge.isNull()) {
            painter.setBrush(QColor(0, 0, 0, 140));
            // With h = 100 the backing square spans 73 to 99 vertically, and the 20 px icon starts
            // at 76, leaving 3 px on each side.
            painter.drawRoundedRect(QRectF(1, h - 27, 26, 26), 4.0, 4.0);
            painter.drawPixmap(QRect(4, h - 24, 20, 20), badge);
        }
    }
    if (selectedFrame_) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0, 0, 0, 100), 1.0));
        // Half-pixel offsets centre the 1 px pen on whole pixels: a translucent dark line on the
        // outermost ring, then a white one just inside it.
        painter.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), r, r);
        painter.setPen(QPen(Qt::white, 1.0));
        painter.drawRoundedRect(QRectF(1.5, 1.5, w - 3, h - 3), r - 1, r - 1);
    }
}

} // namespace lumivant
