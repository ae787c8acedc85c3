#pragma once
// The editor's canvas: shows the current document's pictures, lets the user zoom and pan, and
// asks the document's renderer for exact pixels of what is visible (a Viewport).
//
// Two painting tiers. While the user interacts, and until pictures for the present geometry have
// come, the renderer's full-frame picture is drawn scaled by the painter; once the geometry has
// been still for 500 ms a Viewport goes out, and its pictures are drawn one to one as soon as
// those made for that very request arrive. Pictures of an older Viewport are dropped by their
// generation, a film-processed picture of an older State than the one shown by its State number,
// pictures of a released renderer by the view's epoch (raised by every reset).
// Every picture names the prepared image it shows; one of another prepared image (before a crop,
// tone or source change) is never drawn at the geometry of the present one. Until a picture of
// the new prepared image exists, the view keeps the frame it showed of the old one; a drop of
// the pictures of a document that stays (crop mode, cropping switched) keeps it likewise. A document
// made current with a filmed preview of its edit (session/FilmedPreview.h) shows that from its
// first frame, scaled, in place of its unprocessed source: it is a film picture of no prepared
// image, ranked below all others, so the renderer's first film picture replaces it.
//
// Driven by widget events and the session's and UI state store's subjects only; GUI thread.
#include "app/Subject.h"
#include "commands/MenuModel.h"
#include "session/Renderer.h"
#include "session/Viewport.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QTimer>
#include <QWidget>

class QPainter;

#include <cstdint>
#include <functional>
#include <optional>

namespace lumivant {

struct UIState;

class EditorImageView : public QWidget {
    Q_OBJECT

public:
    explicit EditorImageView(QWidget* parent = nullptr);
    ~EditorImageView() override;

    // The geometry and pictures, for the editor's tests and benchmarks.
    double scale() const { return scale_; }
    double fitScale() const { return fitScale_; }
    QPointF offset() const { return offset_; }
    bool fitMode() const { return fitMode_; }
    int zoomMode() const { return zoomMode_; }
    QSize imageSize() const { return imageSize_; }
    bool isBusy() const { return busy_; }
    const QImage& fullSourceImage() const { return fullSource_.image; }
    const QImage& fullProcessedImage() const { return fullProcessed_.image; }
    const QImage& viewportSourceImage() const { return viewportSource_.image; }
    const QImage& viewportProcessedImage() const { return viewportProcessed_.image; }
    // The number of the State input the film-processed viewport picture was made with.
    std::uint64_t viewportProcessedState() const { return viewportProcessed_.state; }
    // True while the scaled full frame is drawn rather than the exact viewport pictures.
    bool paintsInteractiveTier() const;
    // A picture of the current renderer as the session's subjects hand it in, on the GUI thread:
    // kept unless it ranks below the one held (PictureRank). Pictures told by two job threads
    // may come in either order.
    void takeViewportPicture(const Renderer::TaggedPicture& picture, bool source);
    void takeFullPicture(const Renderer::TaggedPicture& picture, bool processed);
    // Called with every Viewport handed to the renderer (tests and benchmarks watch the requests).
    void setViewportObserver(std::function<void(const Viewport&)> observer) { viewportObserver_ = std::move(observer); }

    static constexpr int kRenderDelayMs = 500;
    static constexpr double kMinScale = 0.1;
    static constexpr double kMaxScale = 10.0;
    static constexpr double kWheelStep = 1.1;
    static constexpr int kSmallestWheelDelta = 7;

protected:
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void subscribe();
    void subscribeViewportPicture(rx::PublishSubject<int>& subject, Renderer::TaggedPicture (Renderer::*read)() const,
                                  bool source);
    void subscribeFullPicture(rx::PublishSubject<int>& subject, Renderer::TaggedPicture (Renderer::*read)() const,
                              bool processed);
    void onUiState(const UIState& state);
    void onSourcePrepared(QSize size, std::uint64_t prepared);
    void resetView();
    // Drops every picture and asks for the current document's again (the one place that follows
    // a drop the document survives).
    void dropAndAskAgain();
    void takePreparedImage();
    void setBusy(bool busy);
    void fitToWindow();
    void fitAndRefresh();
    void setActualSize();
    void zoomAt(double factor, QPointF anchor);
    void scheduleRender();
    void onRenderTimer();
    void updateViewport();
    Viewport visibleViewport() const;
    bool showProcessed() const;
    void syncZoomMode();
    void reprocessViewport();
    void publishZoomMode(int mode);
    QSizeF logicalImageSize() const;
    bool imageEmpty() const { return imageSize_.width() <= 0 || imageSize_.height() <= 0; }
    // Runs `work` on the GUI thread later, unless the view was reset in between.
    template <class Work> void queueForThisEpoch(Work work);
    // What is on screen now, as a picture of the widget's size; none when nothing is.
    QImage shownFrame();
    // A transparent frame of the widget's size, at its pixel ratio.
    QImage emptyFrame() const;
    // The picture at its place in a frame of the widget's size.
    QImage frameOf(const QImage& picture, QPoint at) const;
    // False when it drew nothing.
    bool paintPictures(QPainter& painter);
    // The picture fitted into the view, centred.
    void drawFitted(QPainter& painter, const QImage& picture) const;
    void drawHeld(QPainter& painter) const;

    QSize imageSize_{0, 0};
    double scale_ = 1.0;
    double fitScale_ = 1.0;
    QPointF offset_{0.0, 0.0};
    bool fitMode_ = false;
    int zoomMode_ = 1;

    // Full-frame pictures are tagged with their prepared image's number, viewport pictures with
    // their request's generation.
    Renderer::TaggedPicture fullSource_;
    Renderer::TaggedPicture fullProcessed_;
    Renderer::TaggedPicture viewportSource_;
    Renderer::TaggedPicture viewportProcessed_;
    std::uint64_t lastGeneration_ = 0;
    std::uint64_t requested_ = 0; // the generation of the last Viewport sent
    std::uint64_t prepared_ = 0;  // the number of the prepared image the geometry is of
    QImage held_;                 // the frame last shown of an older prepared image, or before a drop
    std::uint64_t epoch_ = 0;
    std::optional<Viewport> lastSent_; // since the last reset

    bool dragging_ = false;
    bool stale_ = false;
    bool renderPending_ = false;
    bool busy_ = false;
    QPoint pressPoint_;
    QPoint lastPoint_;

    QTimer renderTimer_;
    std::function<void(const Viewport&)> viewportObserver_;
    rx::CompositeDisposable subscriptions_;
};

} // namespace lumivant
