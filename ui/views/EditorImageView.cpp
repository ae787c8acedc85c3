#include "ui/views/EditorImageView.h"

#include "app/UIStateStore.h"
#include "commands/EditorMenus.h"
#include "commands/MenuBuilder.h"
#include "session/EditorSession.h"
#include "session/Renderer.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumivant {
namespace {

EditorSession& session() { return EditorSession::instance(); }
UIStateStore& store() { return UIStateStore::instance(); }

Renderer* currentRenderer() {
    Document* document = session().currentDocument();
    return document != nullptr ? document->renderer.get() : nullptr;
}

// Halves away from zero.
int roundToInt(double value) { return static_cast<int>(std::lround(value)); }

} // namespace

EditorImageView::EditorImageView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    grabGesture(Qt::PinchGesture);
    subscribe();
    renderTimer_.setTimerType(Qt::PreciseTimer);
    renderTimer_.setInterval(kRenderDelayMs);
    connect(&renderTimer_, &QTimer::timeout, this, [this] { onRenderTimer(); });
}

EditorImageView::~EditorImageView() {
    subscriptions_.dispose();
    // The application-wide cursor must not outlive the view that set it.
    setBusy(false);
}

template <class Work> void EditorImageView::queueForThisEpoch(Work work) {
    QMetaObject::invokeMethod(
        this,
        [this, epoch = epoch_, work = std::move(work)]() mutable {
            if (epoch == epoch_) work();
        },
        Qt::QueuedConnection);
}

void EditorImageView::subscribe() {
    subscriptions_ += store().uiStateSubject().subscribe([this](const UIState& state) { onUiState(state); });
    subscriptions_ += session().editSettingsSubject().subscribe([this](const EditSettings&) {
        QMetaObject::invokeMethod(this, [this] { reprocessViewport(); }, Qt::QueuedConnection);
    });
    subscriptions_ += session().currentIndexSubject().subscribe([this](int) {
        QMetaObject::invokeMethod(this, [this] { setBusy(true); }, Qt::QueuedConnection);
    });
    subscriptions_ += session().releasedSubject().subscribe([this](int) { resetView(); });
    subscriptions_ += session().sourcePreparedSubject().subscribe([this](int) {
        const Renderer* renderer = currentRenderer();
        if (renderer == nullptr) return;
        const cv::Size size = renderer->preparedSize();
        queueForThisEpoch([this, size] { onSourcePrepared(QSize(size.width, size.height)); });
    });
    subscribeViewportPicture(session().viewportSourceSubject(), &Renderer::viewportSourcePicture, true);
    subscribeViewportPicture(session().viewportProcessedSubject(), &Renderer::viewportProcessedPicture, false);
    subscribeFullPicture(session().fullSourceSubject(), &Renderer::fullSourceImage, &EditorImageView::fullSource_);
    subscribeFullPicture(session().fullProcessedSubject(), &Renderer::fullProcessedImage,
                         &EditorImageView::fullProcessed_);
}

// A viewport picture travels with its generation; the GUI thread keeps it unless it is older.
void EditorImageView::subscribeViewportPicture(rx::PublishSubject<int>& subject,
                                               Renderer::TaggedPicture (Renderer::*read)() const, bool source) {
    subscriptions_ += subject.subscribe([this, read, source](int) {
        const Renderer* renderer = currentRenderer();
        if (renderer == nullptr) return;
        Renderer::TaggedPicture picture = (renderer->*read)();
        if (picture.image.isNull()) return;
        queueForThisEpoch([this, picture, source] { takeViewportPicture(picture.image, picture.tag, source); });
    });
}

void EditorImageView::subscribeFullPicture(rx::PublishSubject<int>& subject, QImage (Renderer::*read)() const,
                                           QImage EditorImageView::*kept) {
    subscriptions_ += subject.subscribe([this, read, kept](int) {
        const Renderer* renderer = currentRenderer();
        if (renderer == nullptr) return;
        QImage image = (renderer->*read)();
        if (image.isNull()) return;
        queueForThisEpoch([this, image, kept] {
            this->*kept = image;
            update();
        });
    });
}

void EditorImageView::onUiState(const UIState& state) {
    if (state.editor.zoomChanged) return; // our own publication
    if (state.editor.clearView) {
        resetView();
        return;
    }
    QMetaObject::invokeMethod(this, [this] { syncZoomMode(); }, Qt::QueuedConnection);
}

void EditorImageView::takeViewportPicture(const QImage& image, std::uint64_t generation, bool source) {
    if (generation < lastGeneration_) return; // made for an older request
    (source ? viewportSource_ : viewportProcessed_) = image;
    lastGeneration_ = generation;
    if (source) stale_ = false;
    update();
}

void EditorImageView::onSourcePrepared(QSize size) {
    imageSize_ = size;
    setBusy(false);
    if (fullSource_.isNull() && viewportSource_.isNull()) {
        fitAndRefresh();
    } else if (fitMode_) {
        fitToWindow();
    }
    updateViewport();
}

void EditorImageView::resetView() {
    ++epoch_;
    setBusy(false);
    imageSize_ = QSize(0, 0);
    fullSource_ = QImage();
    fullProcessed_ = QImage();
    viewportSource_ = QImage();
    viewportProcessed_ = QImage();
    lastGeneration_ = 0;
    lastSent_.reset();
    stale_ = false;
    interacted_ = false;
    update();
}

void EditorImageView::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

// --- Geometry --------------------------------------------------------------------------------

QSizeF EditorImageView::logicalImageSize() const {
    const float dpr = static_cast<float>(devicePixelRatioF());
    return QSizeF(static_cast<int>(static_cast<float>(imageSize_.width()) / dpr),
                  static_cast<int>(static_cast<float>(imageSize_.height()) / dpr));
}

void EditorImageView::fitToWindow() {
    if (imageEmpty()) return;
    const QSizeF logical = logicalImageSize();
    const double fit = std::min(width() / logical.width(), height() / logical.height());
    scale_ = fitScale_ = fit;
    const int fittedWidth = roundToInt(logical.width() * fit);
    const int fittedHeight = roundToInt(logical.height() * fit);
    offset_ = QPointF((width() - fittedWidth) * 0.5, (height() - fittedHeight) * 0.5);
    fitMode_ = true;
}

void EditorImageView::fitAndRefresh() {
    fitToWindow();
    if (imageEmpty()) return;
    interacted_ = true;
    stale_ = true;
}

void EditorImageView::setActualSize() {
    fitMode_ = false;
    scale_ = 1.0;
    interacted_ = true;
}

void EditorImageView::zoomAt(double factor, QPointF anchor) {
    fitMode_ = false;
    const double zoomed = std::clamp(factor * scale_, kMinScale, kMaxScale);
    if (std::abs(zoomed - scale_) * 1e12 <= std::min(std::abs(zoomed), std::abs(scale_))) return;
    const QPointF point = (anchor - offset_) / scale_;
    scale_ = zoomed;
    offset_ = anchor - point * zoomed;
    interacted_ = true;
    stale_ = true;
    if (std::abs(fitScale_) > 1e-12 && store().state().editor.view.zoomMode != 3) publishZoomMode(3);
    update();
}

void EditorImageView::publishZoomMode(int mode) {
    UIState& state = store().state();
    state.editor.view.zoomMode = mode;
    zoomMode_ = mode;
    state.editor.zoomChanged = true;
    store().publish();
}

void EditorImageView::syncZoomMode() {
    const int wanted = store().state().editor.view.zoomMode;
    if (wanted == zoomMode_ || (wanted != 1 && wanted != 2)) {
        update();
        return;
    }
    zoomMode_ = wanted;
    if (wanted == 1) {
        fitAndRefresh();
    } else {
        setActualSize();
    }
    updateViewport();
}

// --- Render requests -------------------------------------------------------------------------

void EditorImageView::scheduleRender() {
    if (fullSource_.isNull() || fullProcessed_.isNull()) return;
    renderPending_ = true;
    renderTimer_.start();
}

// A gesture whose release (or a resize, a double click) has asked already ends with one request:
// the timer asks only for a geometry not asked for yet.
void EditorImageView::onRenderTimer() {
    renderPending_ = false;
    renderTimer_.stop();
    if (lastSent_ && imageSize_ == QSize(lastSent_->imageSize.width, lastSent_->imageSize.height) &&
        visibleViewport() == *lastSent_) {
        update();
        return;
    }
    updateViewport();
}

Viewport EditorImageView::visibleViewport() const {
    const double dpr = devicePixelRatioF();
    const QSizeF logical = logicalImageSize();
    QRectF visible = QRectF(-offset_.x() / scale_, -offset_.y() / scale_, width() / scale_, height() / scale_)
                         .intersected(QRectF(QPointF(0, 0), logical));
    if (visible.isEmpty()) visible = QRectF();
    const QRectF pixels(visible.x() * dpr, visible.y() * dpr, visible.width() * dpr, visible.height() * dpr);
    const double w = imageSize_.width();
    const double h = imageSize_.height();
    const double left = pixels.x() / w;
    const double right = (pixels.x() + pixels.width()) / w;
    const double top = pixels.y() / h;
    const double bottom = (pixels.y() + pixels.height()) / h;

    Viewport viewport;
    viewport.imageSize = {imageSize_.width(), imageSize_.height()};
    viewport.pixelRect = {static_cast<std::int32_t>(pixels.x()), static_cast<std::int32_t>(pixels.y()),
                          static_cast<std::int32_t>(pixels.width()), static_cast<std::int32_t>(pixels.height())};
    viewport.normalizedRect = {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left),
                               static_cast<float>(bottom - top)};
    viewport.displaySize = {roundToInt(std::min(visible.width() * scale_, static_cast<double>(width())) * dpr),
                            roundToInt(std::min(visible.height() * scale_, static_cast<double>(height())) * dpr)};
    viewport.scale = static_cast<float>(scale_);
    // A sliver of the image at the view's edge may show on screen and yet hold no whole image
    // pixel: asked as nothing (which the renderer ignores) rather than as a rectangle it refuses.
    if (viewport.pixelRect.width <= 0 || viewport.pixelRect.height <= 0) {
        viewport.pixelRect = {};
        viewport.displaySize = {};
    }
    return viewport;
}

void EditorImageView::updateViewport() {
    if (!session().hasDocument() || imageEmpty()) return;
    const Viewport viewport = visibleViewport();
    stale_ = true;
    lastSent_ = viewport;
    if (viewportObserver_) viewportObserver_(viewport);
    currentRenderer()->setViewport(viewport);
}

void EditorImageView::reprocessViewport() {
    if (imageEmpty()) return;
    interacted_ = false;
    stale_ = false;
    const std::optional<EditSettings> edit = session().editSettings();
    if (edit && session().hasDocument()) currentRenderer()->setState(edit->state);
}

// --- Events ----------------------------------------------------------------------------------

bool EditorImageView::event(QEvent* event) {
    if (event->type() != QEvent::Gesture) return QWidget::event(event);
    auto* gestures = static_cast<QGestureEvent*>(event);
    if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
        if (pinch->state() == Qt::GestureStarted) {
            fitMode_ = false;
        } else if (pinch->state() == Qt::GestureUpdated || pinch->state() == Qt::GestureFinished) {
            zoomAt((pinch->totalScaleFactor() - 1.0) * 0.05 + 1.0, mapFromGlobal(pinch->centerPoint()));
        }
        gestures->accept(pinch);
        scheduleRender();
    }
    return true;
}

void EditorImageView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    if (std::abs(delta.y()) < kSmallestWheelDelta || delta.x() != 0) {
        event->ignore();
        return;
    }
    zoomAt(delta.y() > 0 ? kWheelStep : 1.0 / kWheelStep, event->position());
    event->accept();
    scheduleRender();
    stale_ = true;
}

void EditorImageView::keyPressEvent(QKeyEvent* event) {
    const QPointF centre(width() / 2.0, height() / 2.0);
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: zoomAt(1.25, centre); break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: zoomAt(0.8, centre); break;
    case Qt::Key_0:
        fitAndRefresh();
        updateViewport();
        break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void EditorImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    pressPoint_ = lastPoint_ = event->position().toPoint();
    setCursor(Qt::ClosedHandCursor);
}

void EditorImageView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    const QPoint position = event->position().toPoint();
    offset_ += QPointF(position - lastPoint_);
    lastPoint_ = position;
    update();
    scheduleRender();
}

void EditorImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    unsetCursor();
    interacted_ = true;
    scheduleRender();
    updateViewport();
}

void EditorImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPointF point = event->position();
    if (scale_ == fitScale_) {
        const double oldScale = scale_;
        const QPointF oldOffset = offset_;
        setActualSize();
        offset_ = point - (point - oldOffset) / oldScale;
        updateViewport();
        publishZoomMode(2);
    } else {
        fitAndRefresh();
        updateViewport();
        publishZoomMode(1);
    }
    scheduleRender();
}

void EditorImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (fitMode_) fitAndRefresh();
    updateViewport();
    scheduleRender();
}

void EditorImageView::contextMenuEvent(QContextMenuEvent* event) {
    menu::exec(this, menu_defs::editorImageContextMenu(), event->globalPos(), menu::MenuContext{});
}

// --- Painting --------------------------------------------------------------------------------

bool EditorImageView::showProcessed() const {
    return store().state().editor.view.filmShown();
}

bool EditorImageView::paintsInteractiveTier() const {
    return dragging_ || renderPending_ || interacted_ || stale_ || viewportSource_.isNull() ||
           viewportProcessed_.isNull();
}

void EditorImageView::paintEvent(QPaintEvent*) {
    const bool processed = showProcessed();
    const QImage& viewportImage = processed ? viewportProcessed_ : viewportSource_;
    const QPoint viewportAt(static_cast<int>(std::max(0.0, offset_.x())), static_cast<int>(std::max(0.0, offset_.y())));
    QPainter painter(this);
    if (!paintsInteractiveTier()) {
        if (!viewportImage.isNull()) painter.drawImage(viewportAt, viewportImage);
        return;
    }
    const QImage* full = processed ? &fullProcessed_ : &fullSource_;
    if (full->isNull() && !fullSource_.isNull()) full = &fullSource_;
    if (!full->isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(offset_);
        painter.scale(scale_, scale_);
        painter.drawImage(QPointF(0, 0), *full);
    } else if (!viewportImage.isNull()) {
        painter.drawImage(viewportAt, viewportImage);
    }
}

} // namespace lumivant
