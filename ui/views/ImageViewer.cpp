/*
 * Shows one image under a scale and an offset that the input handlers change and paintEvent()
 * applies. Wheel, keys and pinch meet in zoomAt(), dragging moves the offset directly, and a
 * double click switches between fitted and actual size. fitMode_ decides whether a resize fits the
 * image again or leaves the view as it is. fitScale_ remembers the last fitted scale, the base for
 * the reported percentage and for the double click's choice.
 */
#include "ui/views/ImageViewer.h"

#include "app/Log.h"

#include <QGestureEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace lumivant {

namespace {
// A wheel step smaller than this (in eighths of a degree) is a touchpad's drift, not a zoom.
constexpr int kMinWheelDelta = 10;
// How strongly a pinch's accumulated factor drives the zoom.
constexpr double kPinchDamping = 0.05;

// Relative comparison: the difference may be at most a 1e-12 part of the smaller magnitude.
// zoomAt() uses it to do nothing when the clamp holds the scale at a limit.
bool sameScale(double a, double b) { return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b)); }
} // namespace

ImageViewer::ImageViewer(QWidget* parent) : QWidget(parent) {
    // Move events now arrive with no button pressed too, which is why mouseMoveEvent() tests
    // dragging_ first.
    setMouseTracking(true);
    grabGesture(Qt::PinchGesture);
}

double ImageViewer::screenPixelRatio() const {
    const QWindow* handle = window()->windowHandle();
    const QScreen* screen = handle != nullptr ? handle->screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->devicePixelRatio() : 1.0;
}

QSize ImageViewer::logicalImageSize() const {
    const double ratio = screenPixelRatio();
    return QSize(static_cast<int>(std::lround(image_.width() / ratio)),
                 static_cast<int>(std::lround(image_.height() / ratio)));
}

void ImageViewer::setImage(const QImage& image, bool reset) {
    image_ = image;
    if (reset) {
        // These values remain only for a null image, where fitToWindow() returns early; otherwise
        // it replaces them. Without reset, the new image appears under the current scale and
        // offset.
        scale_ = 1.0;
        offset_ = QPointF(0, 0);
        fitToWindow();
    }
    update();
}

void ImageViewer::fitToWindow() {
    if (image_.isNull()) {
        return;
    }
    const QSize logical = logicalImageSize();
    // The smaller ratio lets both sides fit. A 1600 x 900 logical image in an 800 x 600 view gets
    // min(0.5, 0.667) = 0.5 and the offset (0, 75). A small image is enlarged the same way.
    const double fit = std::min(static_cast<double>(width()) / logical.width(),
                                static_cast<double>(height()) / logical.height());
    scale_ = fit;
    fitScale_ = fit;
    offset_ = QPointF((width() - logical.width() * fit) * 0.5, (height() - logical.height() * fit) * 0.5);
    fitMode_ = true;
}

void ImageViewer::setScale100() {
    fitMode_ = false;
    scale_ = 1.0;
    update();
    updateVisibleRegion();
}

void ImageViewer::zoomAt(double factor, QPointF anchor) {
    fitMode_ = false;
    if (image_.isNull()) {
        return;
    }
    const double next = std::clamp(factor * scale_, kMinScale, kMaxScale);
    if (sameScale(next, scale_)) {
        return;
    }
    // Must be taken with the old scale and offset. From scale 1 and offset (0, 0), a factor of
    // 1.25 at (100, 50) gives the offset (-25, -12.5), and -25 + 1.25 * 100 is 100 again.
    const QPointF imagePoint = (anchor - offset_) / scale_;
    scale_ = next;
    offset_ = anchor - imagePoint * next;
    if (std::abs(fitScale_) > 1e-12) {
        // The percentage is relative to the fitted scale, not to actual size: scale 1.0 with a fit
        // of 0.5 reports 200.
        emit scaleChanged(static_cast<int>(std::lround(scale_ / fitScale_ * 100.0)));
    }
    update();
    updateVisibleRegion();
}

void ImageViewer::updateVisibleRegion() {
    if (image_.isNull()) {
        return;
    }
    // Widget units per image pixel, so the region comes out in image pixels. At ratio 2 and scale
    // 1, k is 0.5: an 800 wide view spans 1600 pixels, and an offset of -100 puts its left edge at
    // pixel 200.
    const double k = scale_ / screenPixelRatio();
    const QRectF visible = QRectF(-offset_.x() / k, -offset_.y() / k, width() / k, height() / k)
                               .intersected(QRectF(0, 0, image_.width(), image_.height()));
    emit geometryChanged();
    constexpr std::string_view kViewerTag = "[Viewer]";
    // The offset as Qt writes a point.
    const std::string offset = "QPointF(" + QString::number(offset_.x()).toStdString() + "," +
                               QString::number(offset_.y()).toStdString() + ")";
    logToConsole(kViewerTag, "Scale=", scale_, "Offset =", offset);
    logToConsole(kViewerTag, "Visible reg: x1=", std::lround(visible.left()), "x2=", std::lround(visible.right()),
        "y1=", std::lround(visible.top()), "y2=", std::lround(visible.bottom()));
    logToConsole(kViewerTag, "Visible size: w=", std::lround(visible.width()), "h=", std::lround(visible.height()));
    // A zero is written without a sign, as Qt writes it (the left edge of an unpanned view is -0).
    const auto fraction = [](double part, int whole) { return part / whole + 0.0; };
    logToConsole(kViewerTag, "Normalized: x1=", fraction(visible.left(), image_.width()), "x2=",
        fraction(visible.right(), image_.width()), "y1=", fraction(visible.top(), image_.height()), "y2=",
        fraction(visible.bottom(), image_.height()));
}

void ImageViewer::pinch(Qt::GestureState state, double totalScaleFactor, QPointF center) {
    if (state == Qt::GestureStarted) {
        fitMode_ = false;
    } else if (state == Qt::GestureUpdated || state == Qt::GestureFinished) {
        // The total factor is applied to the current scale on every update, so its effect builds
        // up during the gesture; the damping keeps each step small. A total of 1.5 zooms by 1.025,
        // one of 0.5 by 0.975.
        zoomAt((totalScaleFactor - 1.0) * kPinchDamping + 1.0, center);
    }
}

bool ImageViewer::event(QEvent* event) {
    // QWidget has no handler of its own for gestures, so they are picked out here before the
    // normal dispatch.
    if (event->type() == QEvent::Gesture) {
        gestureEvent(static_cast<QGestureEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}

void ImageViewer::gestureEvent(QGestureEvent* event) {
    if (auto* gesture = static_cast<QPinchGesture*>(event->gesture(Qt::PinchGesture))) {
        // The gesture reports its centre on the screen.
        pinch(gesture->state(), gesture->totalScaleFactor(), mapFromGlobal(gesture->centerPoint()));
        event->accept();
    }
}

void ImageViewer::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // An event with any horizontal part is left alone as well; ignoring it lets the parent widget
    // have it.
    if (std::abs(delta.y()) < kMinWheelDelta || delta.x() != 0) {
        event->ignore();
        return;
    }
    // One step per event, whatever the size of the delta. The factors are reciprocal (1.25 * 0.8 =
    // 1), so a step in and a step out cancel unless a limit intervened.
    zoomAt(delta.y() > 0 ? kZoomInFactor : kZoomOutFactor, event->position());
    event->accept();
}

void ImageViewer::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomAt(kZoomInFactor, centre());
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        zoomAt(kZoomOutFactor, centre());
        break;
    case Qt::Key_0:
        fitToWindow();
        // Needed because fitToWindow() does not repaint by itself.
        update();
        break;
    default:
        QWidget::keyPressEvent(event);
        // Returns before accept(), so that an unhandled key keeps the base class's verdict and can
        // travel on to the parent.
        return;
    }
    event->accept();
}

void ImageViewer::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !image_.isNull()) {
        dragging_ = true;
        lastDragPoint_ = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
    }
}

void ImageViewer::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        return;
    }
    const QPoint at = event->position().toPoint();
    offset_ += QPointF(at - lastDragPoint_);
    // Moving the reference point makes each event add only the distance since the previous one.
    lastDragPoint_ = at;
    update();
    updateVisibleRegion();
}

void ImageViewer::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button during a drag does not end it.
    if (event->button() == Qt::LeftButton && dragging_) {
        dragging_ = false;
        unsetCursor();
    }
}

void ImageViewer::mouseDoubleClickEvent(QMouseEvent* event) {
    if (image_.isNull()) {
        return; // nothing to fit or to show at actual size
    }
    const QPointF at = event->position();
    // Computed before setScale100() changes the scale. At scale 1 the offset is then simply at -
    // imagePoint: with a fit of 0.5 and offset (0, 75), a click at (400, 300) hits image point
    // (800, 450) and gives (-400, -150).
    const QPointF imagePoint = (at - offset_) / scale_;
    // Exact equality works here because fitToWindow() assigns the same value to both. After a zoom
    // to another scale, the double click goes back to the fit.
    if (scale_ == fitScale_) {
        setScale100();
        offset_ = at - imagePoint;
        update();
        emit scaleSetTo100();
    } else {
        fitToWindow();
        update();
        emit scaleSetToFit();
    }
}

void ImageViewer::resizeEvent(QResizeEvent*) {
    // Outside fit mode the scale and offset stay, but the new size exposes a different part of the
    // image, so the region is reported below.
    if (fitMode_) {
        fitToWindow();
    }
    update();
    if (!fitMode_) {
        updateVisibleRegion();
    }
}

void ImageViewer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (image_.isNull()) {
        return;
    }
    // Translate has to come before scale: the painter then maps p to offset + scale * p, while the
    // other order would multiply the offset by the scale too.
    painter.translate(offset_);
    painter.scale(scale_, scale_);
    painter.drawImage(QPointF(0, 0), image_);
}

} // namespace lumivant
