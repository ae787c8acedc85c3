#pragma once
// A zoom-and-pan view of one QImage, drawn whole by the painter (no renderer behind it). The image
// is laid out at its logical size, its pixel size divided by the device pixel ratio of the screen
// that shows the window; a point p of that logical image is drawn at offset + scale * p. Wheel,
// keys (+ = - _ 0), pinch, left-button drag and double click zoom and pan. GUI thread only.
//
//   auto* viewer = new ImageViewer;
//   viewer->setImage(picture, true); // fitted to the view
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QWidget>

class QGestureEvent;

namespace lumivant {

class ImageViewer : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinScale = 0.05;
    static constexpr double kMaxScale = 20.0;
    static constexpr double kZoomInFactor = 1.25;
    static constexpr double kZoomOutFactor = 0.8;

    explicit ImageViewer(QWidget* parent = nullptr);

    // Keeps the image; with `reset` the view starts again fitted. Repaints; emits nothing.
    void setImage(const QImage& image, bool reset);
    // Scales the image to fit the view, centred, and enters fit mode. Neither repaints nor emits.
    void fitToWindow();
    // One logical image unit per widget unit; the offset stays. Leaves fit mode.
    void setScale100();
    // Multiplies the scale by `factor` (kept within kMinScale..kMaxScale), keeping the image point
    // under `anchor` (widget coordinates) in place. Leaves fit mode even without an image.
    void zoomAt(double factor, QPointF anchor);
    // Emits geometryChanged() and writes the visible region of the image to the log.
    void updateVisibleRegion();
    // The pinch gesture's effect (the gesture arrives only from touch input): started leaves fit
    // mode; updated or finished zooms by the accumulated scale factor, damped, at `center`.
    void pinch(Qt::GestureState state, double totalScaleFactor, QPointF center);

    const QImage& image() const { return image_; }
    double scale() const { return scale_; }
    double fitScale() const { return fitScale_; }
    QPointF offset() const { return offset_; }
    bool isFitMode() const { return fitMode_; }
    // Of the screen showing the window; the primary screen's before there is a native window;
    // 1 without any screen.
    double screenPixelRatio() const;
    // The image's pixel size divided by screenPixelRatio(), rounded half away from zero.
    QSize logicalImageSize() const;

signals:
    void scaleChanged(int percent);
    void scaleSetToFit();
    void scaleSetTo100();
    void geometryChanged();

protected:
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void gestureEvent(QGestureEvent* event);
    QPointF centre() const { return QPointF(width() * 0.5, height() * 0.5); }

    QImage image_;
    double scale_ = 1.0;
    double fitScale_ = 1.0;
    QPointF offset_;
    bool dragging_ = false;
    QPoint lastDragPoint_;
    bool fitMode_ = false;
};

} // namespace lumivant
