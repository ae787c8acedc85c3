/*
 * Shows an image under a crop frame and turns mouse drags into crop fractions and a rotation. The
 * source is transformed without its crop, fitted into the widget and painted with the frame on
 * top. The frame exists twice: cropRect_ in widget coordinates and settings_.crop as fractions of
 * the transformed image. updateCropRect() converts from settings to frame and
 * updateSettingsFromRect() converts back; both need current values of transformedSize_, scale_ and
 * imageOffset_. A rotate drag works on a reduced copy, and the release recomputes from the full
 * image before settingsChanged is emitted.
 */
#include "ui/crop/CropEditor.h"

#include "imaging/ImageConversions.h"
#include "imaging/ImageGeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumivant {

namespace {

// The transformed image as a picture of its own pixels (device pixel ratio 1), in the 32-bit RGB
// format the raster engine blits without converting; 16-bit samples are shown at 8 bits.
QImage matToRgbImage(const cv::Mat& mat) {
    if (mat.empty()) return {};
    // Shares its samples with the caller's image. Each conversion below changes the type, so it
    // allocates new samples and leaves the caller's untouched.
    cv::Mat bgr = mat;
    // The factor suits samples from 0 to 1: 0.5 becomes 128, and values beyond the range saturate
    // at 0 or 255.
    if (mat.depth() != CV_8U && mat.depth() != CV_16U) mat.convertTo(bgr, CV_8U, 255.0);
    if (bgr.channels() == 1) {
        cv::cvtColor(bgr, bgr, cv::COLOR_GRAY2BGR);
    } else if (bgr.channels() == 4) {
        cv::cvtColor(bgr, bgr, cv::COLOR_BGRA2BGR);
    }
    if (bgr.channels() != 3) return {};
    QImage image = matToQImage(bgr).convertToFormat(QImage::Format_RGB32); // its own pixels
    image.setDevicePixelRatio(1.0);
    return image;
}

} // namespace

// Tracking delivers moves with no button down, which mouseMoveEvent() needs to show the cursor for
// whatever lies under the pointer.
CropEditor::CropEditor(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void CropEditor::setImage(const cv::Mat& image) {
    // A deep copy, so later changes to the caller's pixels do not reach the editor.
    sourceImage_ = image.clone();
    proxyImage_ = cv::Mat();
    proxyFactor_ = 1.0;
    // A request of zero matches no real factor, and the old reduced copy is gone, so the next
    // rotate drag builds a new one.
    proxyRequest_ = 0.0;
    // The order matters: the transform gives the size, the fit derives scale and offset from it,
    // and the frame needs all three.
    updateTransformedImage();
    fitToWidget();
    updateCropRect();
    update();
}

// Unlike showSettings(), this forces the frame to the set proportions and writes the adjusted crop
// back into settings_. Neither of the two emits settingsChanged.
void CropEditor::setSettings(const CropSettings& settings) {
    showSettings(settings);
    applyProportions();
    updateSettingsFromRect();
}

void CropEditor::showSettings(const CropSettings& settings) {
    settings_ = settings;
    updateTransformedImage();
    fitToWidget();
    updateCropRect();
    update();
}

void CropEditor::updateTransformedImage(bool fromProxy) {
    if (sourceImage_.empty()) return;
    CropSettings full = settings_;
    // The user's crop is not applied to the picture: its fractions are measured on this uncropped
    // result and drawn as the frame.
    full.crop = CropParams{};
    const bool reduced = fromProxy && !proxyImage_.empty() && proxyFactor_ < 1.0;
    transformedImage_ = applyAllTransforms(reduced ? proxyImage_ : sourceImage_, full, false);
    const double factor = reduced ? proxyFactor_ : 1.0;
    // The size is kept in full-resolution pixels even when the reduced copy was used: 1000 columns
    // at a factor of 0.25 count as 4000. Scale, offset and fractions therefore mean the same for
    // both sources.
    transformedSize_ = QSizeF(transformedImage_.cols / factor, transformedImage_.rows / factor);
}

// A copy at the scale the image is shown at: enough to show, small enough to warp on every move.
void CropEditor::makeProxy() {
    if (sourceImage_.empty()) return;
    // Device pixels per image pixel, never above 1. A scale of 0.2 on a display with ratio 2 gives
    // 0.4, so a source 6000 wide is reduced to 2400.
    const double factor = std::min(1.0, scale_ * devicePixelRatioF());
    // Compared with the factor asked for, not the one reached, because rounding to whole pixels
    // makes them differ and the copy would be rebuilt at each press.
    if (!proxyImage_.empty() && factor == proxyRequest_) return;
    proxyRequest_ = factor;
    proxyFactor_ = factor;
    if (factor >= 1.0) {
        // Shares the source's pixels; updateTransformedImage() uses the source itself at this
        // factor.
        proxyImage_ = sourceImage_;
        return;
    }
    const cv::Size size(std::max(1, static_cast<int>(std::lround(sourceImage_.cols * factor))),
                        std::max(1, static_cast<int>(std::lround(sourceImage_.rows * factor))));
    cv::resize(sourceImage_, proxyImage_, size, 0, 0, cv::INTER_AREA);
    // The factor really reached: 333 columns at 0.5 round to 167, which is about 0.5015. Dividing
    // by this one gives back the right full width.
    proxyFactor_ = static_cast<double>(size.width) / sourceImage_.cols;
}

// Centres the whole transformed image inside the margins and prepares the picture to paint. It
// leaves cropRect_ alone, so the caller decides whether the frame follows the settings or stays
// where it is on screen.
void CropEditor::fitToWidget() {
    if (transformedImage_.empty()) return;
    const QRectF available(kMargin, kMargin, width() - 2.0 * kMargin, height() - 2.0 * kMargin);
    // A widget no larger than its margins, as before it is laid out, would give a zero or negative
    // scale, and widgetToImage() divides by the scale.
    if (available.width() <= 0 || available.height() <= 0) {
        scale_ = 1.0;
        imageOffset_ = QPointF(0, 0);
        displayImage_ = matToRgbImage(transformedImage_);
        return;
    }
    const double w = transformedSize_.width(), h = transformedSize_.height();
    // The smaller ratio lets both sides fit. An image of 4000 by 3000 in a space of 800 by 600
    // gets 0.2, while a small image gets a scale above 1 and is enlarged.
    scale_ = std::min(available.width() / w, available.height() / h);
    imageOffset_ = QPointF(available.left() + (available.width() - w * scale_) / 2,
                           available.top() + (available.height() - h * scale_) / 2);
    // Has to follow the new scale_, from which displaySized() works out its target.
    displayImage_ = matToRgbImage(displaySized(transformedImage_));
    displayImage_.setDevicePixelRatio(devicePixelRatioF()); // its own pixels: nothing is copied
}

// Reduced to the device pixels it covers, so a repaint only blits it.
cv::Mat CropEditor::displaySized(const cv::Mat& image) const {
    const double dpr = devicePixelRatioF();
    const cv::Size target(std::max(1, static_cast<int>(std::lround(transformedSize_.width() * scale_ * dpr))),
                          std::max(1, static_cast<int>(std::lround(transformedSize_.height() * scale_ * dpr))));
    // Never enlarges: an image that already has no more pixels than the target in one direction is
    // returned as it is, and paintImage() stretches it.
    if (target.width >= image.cols || target.height >= image.rows) return image;
    cv::Mat reduced;
    // Averaging where many pixels meet in one; a rotate drag's copy is already near the size.
    const bool far = image.cols >= 2 * target.width;
    cv::resize(image, reduced, target, 0, 0, far ? cv::INTER_AREA : cv::INTER_LINEAR);
    return reduced;
}

// Image coordinates are full-resolution pixels of the transformed image, whichever copy is on
// show.
QRectF CropEditor::imageToWidget(const QRectF& r) const {
    return QRectF(imageOffset_ + r.topLeft() * scale_, r.size() * scale_);
}

QRectF CropEditor::widgetToImage(const QRectF& r) const {
    return QRectF((r.topLeft() - imageOffset_) / scale_, r.size() / scale_);
}

void CropEditor::updateCropRect() {
    if (transformedImage_.empty()) return;
    const double w = transformedSize_.width(), h = transformedSize_.height();
    const CropParams& c = settings_.crop;
    // With x at 0.25, a width of 4000, a scale of 0.2 and an offset of 30, the left edge lands at
    // 1000 * 0.2 + 30 = 230.
    cropRect_ = imageToWidget(QRectF(c.x * w, c.y * h, c.w * w, c.h * h));
}

void CropEditor::applyProportions() {
    // A zero in either proportion means a free shape, and also keeps the division below from
    // dividing by zero.
    if (settings_.proportion_x == 0.0f || settings_.proportion_y == 0.0f) return;
    const double ratio = static_cast<double>(settings_.proportion_x) / static_cast<double>(settings_.proportion_y);
    const QPointF centre = cropRect_.center();
    QSizeF size = cropRect_.size();
    // Only the longer side shrinks.
    if (size.width() / size.height() > ratio) {
        // A frame of 300 by 200 at 1:1 has 1.5 > 1, so its width drops to 200.
        size.setWidth(size.height() * ratio);
    } else {
        size.setHeight(size.width() / ratio);
    }
    cropRect_.setSize(size);
    // setSize() holds the top-left corner, so the centre has to be restored; in the 300 by 200
    // example the left and right edges each end 50 further in.
    cropRect_.moveCenter(centre);
    clampToImage();
}

void CropEditor::clampToImage() {
    if (transformedImage_.empty()) return;
    const QRectF bounds = imageToWidget(QRectF(QPointF(0, 0), transformedSize_));
    // Moved, never resized: a rectangle larger than the image ends flush right and bottom.
    if (cropRect_.left() < bounds.left()) cropRect_.moveLeft(bounds.left());
    if (cropRect_.top() < bounds.top()) cropRect_.moveTop(bounds.top());
    if (cropRect_.left() + cropRect_.width() > bounds.left() + bounds.width())
        cropRect_.moveLeft(bounds.left() + bounds.width() - cropRect_.width());
    if (cropRect_.top() + cropRect_.height() > bounds.top() + bounds.height())
        cropRect_.moveTop(bounds.top() + bounds.height() - cropRect_.height());
    if (cropRect_.width() < kMinimumSide) cropRect_.setWidth(kMinimumSide);
    if (cropRect_.height() < kMinimumSide) cropRect_.setHeight(kMinimumSide);
}

void CropEditor::updateSettingsFromRect() {
    if (transformedImage_.empty()) return;
    const QRectF r = widgetToImage(cropRect_);
    const double w = transformedSize_.width(), h = transformedSize_.height();
    CropParams& c = settings_.crop;
    // The position is limited first because the size limits depend on it: with x at 0.75 a width
    // of 0.5 is cut to 0.25. The lower limit is applied last, so the stored crop never has a zero
    // size.
    c.x = std::clamp(r.left() / w, 0.0, 1.0);
    c.y = std::clamp(r.top() / h, 0.0, 1.0);
    c.w = std::max(kMinimumFraction, std::min(r.width() / w, 1.0 - c.x));
    c.h = std::max(kMinimumFraction, std::min(r.height() / h, 1.0 - c.y));
}

// Corners are tested before edges, and edges before the inside. With a frame from (100, 100) to
// (300, 300), the point (103, 200) lies in the left strip from 95 to 105 and gives Left. All
// points outside give Rotate, so the result is never None.
CropEditor::DragMode CropEditor::hitTest(QPointF p) const {
    const QRectF& r = cropRect_;
    const QPointF half(10, 10);
    const QSizeF square(20, 20);
    if (QRectF(r.topLeft() - half, square).contains(p)) return TopLeft;
    if (QRectF(r.topRight() - half, square).contains(p)) return TopRight;
    if (QRectF(r.bottomRight() - half, square).contains(p)) return BottomRight;
    if (QRectF(r.bottomLeft() - half, square).contains(p)) return BottomLeft;
    if (QRectF(r.left() + 20, r.top() - 5, r.width() - 40, 10).contains(p)) return Top;
    if (QRectF(r.left() + 20, r.bottom() - 5, r.width() - 40, 10).contains(p)) return Bottom;
    if (QRectF(r.left() - 5, r.top() + 20, 10, r.height() - 40).contains(p)) return Left;
    if (QRectF(r.right() - 5, r.top() + 20, 10, r.height() - 40).contains(p)) return Right;
    return r.contains(p) ? Move : Rotate;
}

Qt::CursorShape CropEditor::cursorForDragMode(DragMode mode) {
    switch (mode) {
    case TopLeft:
    case BottomRight:
        return Qt::SizeFDiagCursor;
    case TopRight:
    case BottomLeft:
        return Qt::SizeBDiagCursor;
    case Top:
    case Bottom:
        return Qt::SizeVerCursor;
    case Left:
    case Right:
        return Qt::SizeHorCursor;
    case Move:
        return Qt::OpenHandCursor;
    case Rotate:
        return Qt::CrossCursor;
    case None:
        break;
    }
    return Qt::ArrowCursor;
}

// The angle in degrees from b to a, seen from the widget's centre, which is also where the fitted
// image has its centre. As y grows downwards, a quarter turn clockwise on screen from a = right of
// centre to b = below it gives 0 - 90 = -90.
double CropEditor::dragAngle(QPointF a, QPointF b) const {
    const QPointF c(width() / 2.0, height() / 2.0);
    const QPointF u = a - c, v = b - c;
    return (std::atan2(u.y(), u.x()) - std::atan2(v.y(), v.x())) * 180.0 / std::numbers::pi;
}

void CropEditor::mousePressEvent(QMouseEvent* event) {
    const QPointF p = event->position().toPoint();
    pressPosition_ = p;
    dragMode_ = hitTest(p);
    // The state at the press is kept, and each move is worked out from it and the total distance,
    // so rounding does not add up over a long drag.
    pressOffset_ = imageOffset_;
    pressRotation_ = settings_.rotation;
    pressRect_ = cropRect_;
    // Built once per drag, at the scale in force now, so the moves only have to warp the small
    // copy.
    if (dragMode_ == Rotate) makeProxy();
}

void CropEditor::mouseMoveEvent(QMouseEvent* event) {
    const QPointF position = event->position().toPoint();
    if (dragMode_ == None) {
        setCursor(cursorForDragMode(hitTest(event->position())));
        return;
    }
    const QPointF d = position - pressPosition_;
    if (dragMode_ == Move) {
        // The picture slides under a frame that stays still. With the image shown 800 wide,
        // dragging it 100 to the right lowers crop x by 0.125.
        imageOffset_ = pressOffset_ + d;
    } else if (dragMode_ == Rotate) {
        settings_.rotation = pressRotation_ + dragAngle(pressPosition_, position);
        updateTransformedImage(true);
        // updateCropRect() is left out on purpose here: the frame keeps its place on screen while
        // the image turns beneath it, and the fractions are derived again below.
        fitToWidget();
    } else {
        // Edges moved: left, top, right, bottom.
        static constexpr int kEdges[9][4] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 1, 0},
                                             {0, 0, 1, 1}, {0, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 0}};
        // The drag mode's numeric value picks the row, so the table has to keep the order of the
        // enum. Row 1 moves left and top, for a top-left corner.
        const int* edges = kEdges[dragMode_];
        QRectF r = pressRect_;
        r.setLeft(r.left() + edges[0] * d.x());
        r.setTop(r.top() + edges[1] * d.y());
        r.setRight(r.right() + edges[2] * d.x());
        r.setBottom(r.bottom() + edges[3] * d.y());
        // Dragging an edge past the opposite one makes the width negative, which this catches too,
        // so the frame never turns inside out.
        if (r.width() < kMinimumSide) r.setWidth(kMinimumSide);
        if (r.height() < kMinimumSide) r.setHeight(kMinimumSide);
        cropRect_ = r;
        applyProportions();
        // Still needed after applyProportions(), which returns before its own clamp when the shape
        // is free.
        clampToImage();
    }
    // Each kind of drag changed the frame, the offset or the transform, and the fractions depend
    // on all of them.
    updateSettingsFromRect();
    update();
}

void CropEditor::mouseReleaseEvent(QMouseEvent*) {
    if (dragMode_ != None) {
        if (dragMode_ == Rotate) {
            // The full image once, so the emitted values are those of the full-resolution image.
            updateTransformedImage();
            fitToWidget();
            updateSettingsFromRect();
            update();
        }
        // Sent once at the end of a drag, not during it. A click without movement sends it too,
        // because a press always sets a drag mode.
        emit settingsChanged(settings_);
    }
    dragMode_ = None;
    setCursor(cursorForDragMode(hitTest(mapFromGlobal(QCursor::pos()))));
}

void CropEditor::resizeEvent(QResizeEvent*) {
    // The fractions stay and the frame is recomputed from them, so the selected part of the image
    // is the same at any widget size.
    fitToWidget();
    updateCropRect();
    update();
}

void CropEditor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Qt::black);
    if (displayImage_.isNull()) return;
    // The order is the stacking: the shade must lie over the image, and the lines over the shade
    // to stay bright.
    paintImage(painter);
    paintShade(painter);
    paintBorder(painter);
    paintGrid(painter);
    paintCornerHandles(painter);
    paintEdgeHandles(painter);
}

// The picture may be a reduced copy during a rotate drag: it fills the full image's place.
void CropEditor::paintImage(QPainter& painter) const {
    const QRectF place(imageOffset_, transformedSize_ * scale_);
    const double dpr = devicePixelRatioF();
    // The picture's width is in its own pixels, so the place is brought to device pixels first. A
    // difference of up to one pixel comes from rounding and needs no scaling.
    if (std::abs(displayImage_.width() - place.width() * dpr) <= 1.0 &&
        std::abs(displayImage_.height() - place.height() * dpr) <= 1.0) {
        // Display-sized: a blit at the nearest device pixel.
        painter.drawImage(QPointF(std::round(place.left() * dpr) / dpr, std::round(place.top() * dpr) / dpr),
                          displayImage_);
        return;
    }
    painter.drawImage(place, displayImage_);
}

void CropEditor::paintShade(QPainter& painter) const {
    QPainterPath all;
    all.addRect(QRectF(rect()));
    QPainterPath crop;
    crop.addRect(cropRect_);
    // The frame is cut out of the widget's area, so only the outside is darkened to about half.
    painter.fillPath(all.subtracted(crop), QColor(0, 0, 0, 128));
}

void CropEditor::paintBorder(QPainter& painter) const {
    // Dividing by the ratio gives a line of two device pixels on any display; at ratio 2 that is a
    // width of 1.
    painter.setPen(QPen(Qt::white, 2.0 / devicePixelRatioF(), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(cropRect_);
}

void CropEditor::paintGrid(QPainter& painter) const {
    painter.setPen(QPen(QColor(255, 255, 255, 200), 1.0 / devicePixelRatioF()));
    const QRectF& r = cropRect_;
    for (int i = 1; i <= 2; ++i) {
        // Lines at the thirds: a frame 300 wide starting at 100 gets them at 200 and 300.
        const double x = r.left() + i * r.width() / 3;
        const double y = r.top() + i * r.height() / 3;
        painter.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        painter.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
}

void CropEditor::paintCornerHandles(QPainter& painter) const {
    // Unlike the border, this width is not divided by the pixel ratio, so the handles keep their
    // apparent size on dense displays.
    painter.setPen(QPen(Qt::white, 4));
    const QRectF& r = cropRect_;
    const double n = 20;
    painter.drawLine(r.topLeft(), r.topLeft() + QPointF(n, 0));
    painter.drawLine(r.topLeft(), r.topLeft() + QPointF(0, n));
    painter.drawLine(r.topRight(), r.topRight() + QPointF(-n, 0));
    painter.drawLine(r.topRight(), r.topRight() + QPointF(0, n));
    painter.drawLine(r.bottomRight(), r.bottomRight() + QPointF(-n, 0));
    painter.drawLine(r.bottomRight(), r.bottomRight() + QPointF(0, -n));
    painter.drawLine(r.bottomLeft(), r.bottomLeft() + QPointF(n, 0));
    painter.drawLine(r.bottomLeft(), r.bottomLeft() + QPointF(0, -n));
}

void CropEditor::paintEdgeHandles(QPainter& painter) const {
    // The marks are 16 long and only show the middle of each edge; hitTest() accepts a longer
    // strip along the edge.
    painter.setPen(QPen(Qt::white, 3));
    const QRectF& r = cropRect_;
    const QPointF c = r.center();
    painter.drawLine(QPointF(c.x() - 8, r.top()), QPointF(c.x() + 8, r.top()));
    painter.drawLine(QPointF(c.x() - 8, r.bottom()), QPointF(c.x() + 8, r.bottom()));
    painter.drawLine(QPointF(r.left(), c.y() - 8), QPointF(r.left(), c.y() + 8));
    painter.drawLine(QPointF(r.right(), c.y() - 8), QPointF(r.right(), c.y() + 8));
}

} // namespace lumivant
