#pragma once
// The interactive view of crop mode: the current image's decoded source, rotated and
// perspective-corrected but not cropped, fitted into the widget with the crop rectangle over it.
// Corners and edges resize the rectangle, a drag inside slides the image under it, a drag outside
// rotates the image. Every finished drag emits settingsChanged with the working settings.
//
// Three coordinate systems: normalised (the crop rectangle, fractions of the transformed image),
// image pixels (the transformed image, W x H) and widget pixels, where image pixel p lies at
// imageOffset + p * scale.
//
// A rotate drag warps a display-sized copy of the source on each move and the full source once at
// the release, before the settings are emitted, so the emitted values are those of the full image.
// GUI thread only.
#include "state/CropSettings.h"

#include <QImage>
#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <opencv2/core/mat.hpp>

namespace lumivant {

class CropEditor : public QWidget {
    Q_OBJECT
public:
    enum DragMode {
        None = 0,
        TopLeft = 1,
        Top = 2,
        TopRight = 3,
        Right = 4,
        BottomRight = 5,
        Bottom = 6,
        BottomLeft = 7,
        Left = 8,
        Move = 9,
        Rotate = 10,
    };

    explicit CropEditor(QWidget* parent = nullptr);

    // Keeps a deep copy of the source and shows it with the present settings.
    void setImage(const cv::Mat& image);
    // Takes the settings, fits the proportions into the rectangle; emits nothing.
    void setSettings(const CropSettings& settings);
    // Shows the settings as they are stored, the rectangle not fitted to the proportions until they
    // change or a drag: what crop mode opens on is what leaving it untouched keeps.
    void showSettings(const CropSettings& settings);
    CropSettings settings() const { return settings_; }

    bool hasImage() const { return !sourceImage_.empty(); }
    // The part of the widget under the point (widget coordinates), as the drag it would start.
    DragMode hitTest(QPointF point) const;
    static Qt::CursorShape cursorForDragMode(DragMode mode);
    // Degrees turned from a to b about the widget's centre; clockwise on the screen is negative.
    double dragAngle(QPointF a, QPointF b) const;

    // The geometry as it stands (for the tests and the benchmark).
    QRectF cropRect() const { return cropRect_; }
    QPointF imageOffset() const { return imageOffset_; }
    double scale() const { return scale_; }
    QSizeF imageSize() const { return transformedSize_; }
    const QImage& displayImage() const { return displayImage_; }
    // Pixels of the transformed image as computed: a reduced copy's while a rotate drag moves.
    cv::Size transformedPixels() const { return transformedImage_.size(); }

    static constexpr int kMargin = 40;
    static constexpr double kMinimumSide = 20.0;   // widget pixels
    static constexpr double kMinimumFraction = 0.01; // of the image

signals:
    void settingsChanged(CropSettings settings);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // From the full source, or from the display-sized copy during a rotate drag.
    void updateTransformedImage(bool fromProxy = false);
    void fitToWidget();
    cv::Mat displaySized(const cv::Mat& image) const;
    QRectF imageToWidget(const QRectF& r) const;
    QRectF widgetToImage(const QRectF& r) const;
    void updateCropRect();
    void applyProportions();
    void clampToImage();
    void updateSettingsFromRect();
    void makeProxy();

    void paintImage(QPainter& painter) const;
    void paintShade(QPainter& painter) const;
    void paintBorder(QPainter& painter) const;
    void paintGrid(QPainter& painter) const;
    void paintCornerHandles(QPainter& painter) const;
    void paintEdgeHandles(QPainter& painter) const;

    cv::Mat sourceImage_;
    cv::Mat transformedImage_;
    QImage displayImage_;
    CropSettings settings_;
    DragMode dragMode_ = None;
    QPointF pressPosition_;
    QPointF pressOffset_;
    double pressRotation_ = 0.0;
    QRectF pressRect_;
    double scale_ = 1.0;
    QPointF imageOffset_;
    QRectF cropRect_;

    // W x H of the transformed full source, in its pixels (also while a proxy is shown).
    QSizeF transformedSize_;
    // The source reduced to the scale it is shown at, its size relative to the source, and the
    // scale it was made for.
    cv::Mat proxyImage_;
    double proxyFactor_ = 1.0;
    double proxyRequest_ = 0.0;
};

} // namespace lumivant

// The meta-type of the editor's signal copies, moves and destroys the settings and no more: its
// variants do not compare.
template <> struct QTypeTraits::has_operator_equal<CropSettings> : std::false_type {};
Q_DECLARE_METATYPE(CropSettings)
