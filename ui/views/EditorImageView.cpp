#include "ui/views/EditorImageView.h"

#include "app/Handover.h"
#include "app/UIStateStore.h"
#include "commands/EditorMenus.h"
#include "commands/MenuBuilder.h"
#include "session/EditorSession.h"
#include "session/PictureRank.h"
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
UIStateStore& uiStore() { return UIStateStore::instance(); }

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
    postTo(this, [this, epoch = epoch_, work = std::move(work)]() mutable {
        if (epoch == epoch_) work();
    });
}

void EditorImageView::subscribe() {
    subscriptions_ += uiStore().uiStateSubject().subscribe([this](const UIState& state) { onUiState(state); });
    // A change of any kind reached the renderer before its publication, as far as it changes the
    // pictures (a new prepared image is filmed anew by itself): asking again would start a second
    // film run of the same State beside the first (during a slider drag, every move). Only a
    // publication of no change (an edit applied again) asks for the pictures anew.
    subscriptions_ += session().editSettingsSubject().subscribe([this](const EditSettings& edit) {
        if (edit.change_kind != change_kind::none) return;
        postTo(this, [this] { reprocessViewport(); });
    });
    // A document made current: its filmed preview, if it has one of its edit, is its first film
    // picture, ranked below every picture of its renderer.
    subscriptions_ += session().currentIndexSubject().subscribe([this](int) {
        postTo(this, [this] { setBusy(true); });
        if (const QImage preview = session().currentFilmedPreview(); !preview.isNull()) {
            queueForThisEpoch([this, preview] { takeFullPicture(Renderer::TaggedPicture{preview, 0, 0, true}, true); });
        }
    });
    subscriptions_ += session().releasedSubject().subscribe([this](int) { resetView(); });
    subscriptions_ += session().sourcePreparedSubject().subscribe([this](int) {
        const Renderer* renderer = currentRenderer();
        if (renderer == nullptr) return;
        const Renderer::PreparedStamp prepared = renderer->preparedStamp();
        queueForThisEpoch([this, prepared] {
            onSourcePrepared(QSize(prepared.size.width, prepared.size.height), prepared.number);
        });
    });
    subscribeViewportPicture(session().viewportSourceSubject(), &Renderer::viewportSourcePicture, true);
    subscribeViewportPicture(session().viewportProcessedSubject(), &Renderer::viewportProcessedPicture, false);
    subscribeFullPicture(session().fullSourceSubject(), &Renderer::fullSourcePicture, false);
    subscribeFullPicture(session().fullProcessedSubject(), &Renderer::fullProcessedPicture, true);
}

// A viewport picture travels with its generation; the GUI thread keeps it unless it is older.
void EditorImageView::subscribeViewportPicture(rx::PublishSubject<int>& subject,
                                               Renderer::TaggedPicture (Renderer::*read)() const, bool source) {
    subscriptions_ += subject.subscribe([this, read, source](int) {
        const Renderer* renderer = currentRenderer();
        if (renderer == nullptr) return;
        Renderer::TaggedPicture picture = (renderer->*read)();
        if (picture.image.isNull()) return;
        queueForThisEpoch([this, picture, source] { takeViewportPicture(picture, source); });
    });
}

void EditorImageView::subscribeFullPicture(rx::PublishSubject<int>& subject,
                                           Renderer::TaggedPicture (Renderer::*read)() const, bool processed) {
    subscriptions_ += subject.subscribe([this, read, processed](int) {
        const Renderer* renderer = currentRenderer();
        if (renderer == nullptr) return;
        Renderer::TaggedPicture picture = (renderer->*read)();
        if (picture.image.isNull()) return;
        queueForThisEpoch([this, picture, processed] { takeFullPicture(picture, processed); });
    });
}

void EditorImageView::onUiState(const UIState& state) {
    if (state.editor.zoomChanged) return; // our own publication
    if (state.editor.clearView) {
        dropAndAskAgain();
        return;
    }
    postTo(this, [this] { syncZoomMode(); });
}

// A picture made for an older request than the last one taken is dropped, and one that ranks
// below the picture held (PictureRank: an older State, or a reduced run of the same State) too:
// two job threads may tell in either order. Only the pictures of the last request end the stale
// geometry.
void EditorImageView::takeViewportPicture(const Renderer::TaggedPicture& picture, bool source) {
    if (picture.tag < lastGeneration_) return;
    Renderer::TaggedPicture& kept = source ? viewportSource_ : viewportProcessed_;
    if (!kept.image.isNull() && !replaces(picture.rank(), kept.rank())) return;
    kept = picture;
    lastGeneration_ = picture.tag;
    if (source && picture.tag >= requested_) stale_ = false;
    update();
}

// A full frame that ranks below the one held (of an older prepared image, or of an older State
// of the same one) is dropped.
void EditorImageView::takeFullPicture(const Renderer::TaggedPicture& picture, bool processed) {
    Renderer::TaggedPicture& kept = processed ? fullProcessed_ : fullSource_;
    if (!kept.image.isNull() && !replaces(picture.rank(), kept.rank())) return;
    kept = picture;
    update();
}

void EditorImageView::onSourcePrepared(QSize size, std::uint64_t prepared) {
    // A new prepared image: what is on screen stays until a picture of the new one exists.
    if (prepared != prepared_ && prepared_ != 0 && held_.isNull()) held_ = shownFrame();
    prepared_ = prepared;
    imageSize_ = size;
    setBusy(false);
    if (fullSource_.image.isNull() && viewportSource_.image.isNull()) {
        fitAndRefresh();
        // Shown fitted, so the toolbar's fit switch is lit and its next press means actual size.
        zoomMode_ = 1;
        if (uiStore().state().editor.view.zoomMode != 1) publishZoomMode(1);
    } else if (fitMode_) {
        fitToWindow();
    }
    updateViewport();
}

// Whatever drops the pictures of a document that stays (crop mode entered or left, cropping
// switched, another document made current) leaves it to this one rule: once the action that
// dropped them is done, the view takes the renderer's prepared image again and asks for its
// pictures. An unchanged crop prepares nothing, so no preparation would tell the view; a changed
// one shows the frames of the image before until its own come (onSourcePrepared). Crop mode
// shows the crop editor in the view's place: nothing is asked until it is left. What was on
// screen of a prepared image stays there meanwhile: a canvas painted empty between two pictures
// is a flicker the user sees.
void EditorImageView::dropAndAskAgain() {
    // A document let go reset the view already: nothing of it is shown, nothing is kept.
    QImage shown = held_.isNull() ? shownFrame() : held_;
    resetView();
    held_ = std::move(shown);
    queueForThisEpoch([this] { takePreparedImage(); });
}

void EditorImageView::takePreparedImage() {
    Renderer* renderer = currentRenderer();
    if (renderer == nullptr || uiStore().isCropEditing()) return;
    const Renderer::PreparedStamp prepared = renderer->preparedStamp();
    if (prepared.number == 0) return; // its preparation tells the view when it ends
    // Fitted as a newly prepared image is; its whole frames, kept by the renderer, stand in until
    // the viewport's pictures come.
    onSourcePrepared(QSize(prepared.size.width, prepared.size.height), prepared.number);
    for (const bool processed : {false, true}) {
        const Renderer::TaggedPicture picture =
            processed ? renderer->fullProcessedPicture() : renderer->fullSourcePicture();
        if (!picture.image.isNull() && picture.tag == prepared.number) takeFullPicture(picture, processed);
    }
}

void EditorImageView::resetView() {
    ++epoch_;
    setBusy(false);
    imageSize_ = QSize(0, 0);
    fullSource_ = {};
    fullProcessed_ = {};
    viewportSource_ = {};
    viewportProcessed_ = {};
    lastGeneration_ = 0;
    requested_ = 0;
    prepared_ = 0;
    held_ = QImage();
    lastSent_.reset();
    stale_ = false;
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
    stale_ = true;
}

void EditorImageView::setActualSize() {
    fitMode_ = false;
    scale_ = 1.0;
    stale_ = true;
}

void EditorImageView::zoomAt(double factor, QPointF anchor) {
    fitMode_ = false;
    const double zoomed = std::clamp(factor * scale_, kMinScale, kMaxScale);
    if (std::abs(zoomed - scale_) * 1e12 <= std::min(std::abs(zoomed), std::abs(scale_))) return;
    const QPointF point = (anchor - offset_) / scale_;
    scale_ = zoomed;
    offset_ = anchor - point * zoomed;
    stale_ = true;
    if (std::abs(fitScale_) > 1e-12 && uiStore().state().editor.view.zoomMode != 3) publishZoomMode(3);
    update();
}

void EditorImageView::publishZoomMode(int mode) {
    UIState& state = uiStore().state();
    state.editor.view.zoomMode = mode;
    zoomMode_ = mode;
    state.editor.zoomChanged = true;
    uiStore().publish();
}

void EditorImageView::syncZoomMode() {
    const int wanted = uiStore().state().editor.view.zoomMode;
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
    if (fullSource_.image.isNull() || fullProcessed_.image.isNull()) return;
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
    viewport.prepared = prepared_;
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
    requested_ = currentRenderer()->setViewport(viewport);
}

// The last request's pictures come again with the new State; the view shows them one to one as
// they come (a geometry asked for meanwhile waits for its own).
void EditorImageView::reprocessViewport() {
    if (imageEmpty()) return;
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
    return uiStore().state().editor.view.filmShown();
}

// The exact tier draws the pictures made for the last request, of the kind the preview switches
// choose, once they have come and while the geometry rests.
bool EditorImageView::paintsInteractiveTier() const {
    const Renderer::TaggedPicture& exact = showProcessed() ? viewportProcessed_ : viewportSource_;
    return dragging_ || renderPending_ || stale_ || requested_ == 0 || exact.tag != requested_ ||
           exact.image.isNull();
}

void EditorImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintPictures(painter);
}

void EditorImageView::drawFitted(QPainter& painter, const QImage& picture) const {
    const QSizeF fitted = QSizeF(picture.deviceIndependentSize()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QPointF at((width() - fitted.width()) * 0.5, (height() - fitted.height()) * 0.5);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(at, fitted), picture);
}

// A frame held across a resize (a panel shown or hidden beside the canvas) stays centred, where
// the fitted picture of the view's new size lies: drawn at the corner it would stand off by half
// the change.
void EditorImageView::drawHeld(QPainter& painter) const {
    const QSizeF held = held_.deviceIndependentSize();
    painter.drawImage(QPointF((width() - held.width()) * 0.5, (height() - held.height()) * 0.5), held_);
}

QImage EditorImageView::emptyFrame() const {
    const qreal dpr = devicePixelRatioF();
    QImage frame((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(dpr);
    frame.fill(Qt::transparent);
    return frame;
}

QImage EditorImageView::frameOf(const QImage& picture, QPoint at) const {
    QImage frame = emptyFrame();
    QPainter painter(&frame);
    painter.drawImage(at, picture);
    return frame;
}

QImage EditorImageView::shownFrame() {
    QImage frame = emptyFrame();
    QPainter painter(&frame);
    return paintPictures(painter) ? frame : QImage();
}

// In order: the exact picture of the last request; the full frame of the present prepared image
// of the kind shown; the frame held from an older prepared image (or from before a drop, also
// while the image's size is not known again, or the exact picture of an earlier request while no
// full frame of the present image has come); the document's filmed preview
// (a film picture of no prepared image, fitted to the image's place, or to the view before the
// image's size is known); the present full source; the last request's picture of the kind shown,
// unscaled (before any full frame has come). A picture of the present image of the kind shown
// ends the hold. While film is shown, a filmed preview stands for the edit where the source
// would show none of it.
bool EditorImageView::paintPictures(QPainter& painter) {
    const bool processed = showProcessed();
    const bool filmedPreview = processed && !fullProcessed_.image.isNull() && fullProcessed_.tag == 0;
    if (imageEmpty()) {
        if (!held_.isNull()) {
            drawHeld(painter);
        } else if (filmedPreview) {
            drawFitted(painter, fullProcessed_.image);
        }
        return !held_.isNull() || filmedPreview;
    }
    const Renderer::TaggedPicture& exact = processed ? viewportProcessed_ : viewportSource_;
    const QPoint viewportAt(static_cast<int>(std::max(0.0, offset_.x())), static_cast<int>(std::max(0.0, offset_.y())));
    const auto ofThisImage = [this](const Renderer::TaggedPicture& p) {
        return !p.image.isNull() && p.tag == prepared_;
    };
    const Renderer::TaggedPicture& full = processed ? fullProcessed_ : fullSource_;
    if (!paintsInteractiveTier()) {
        painter.drawImage(viewportAt, exact.image);
        // The next request ends this tier; until the whole frame of the image has come, this
        // picture is all there is of it, and it is held for then.
        held_ = ofThisImage(full) ? QImage() : frameOf(exact.image, viewportAt);
        return true;
    }
    const auto drawScaled = [&](const QImage& full) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(offset_);
        painter.scale(scale_, scale_);
        painter.drawImage(QPointF(0, 0), full);
    };
    if (ofThisImage(full)) {
        held_ = QImage();
        drawScaled(full.image);
    } else if (!held_.isNull()) {
        drawHeld(painter);
    } else if (filmedPreview) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(offset_);
        painter.scale(scale_, scale_);
        painter.drawImage(QRectF(QPointF(0, 0), logicalImageSize()), fullProcessed_.image);
    } else if (ofThisImage(fullSource_)) {
        drawScaled(fullSource_.image);
    } else if (!exact.image.isNull() && exact.tag == requested_) {
        painter.drawImage(viewportAt, exact.image);
    } else {
        return false;
    }
    return true;
}

} // namespace lumivant
