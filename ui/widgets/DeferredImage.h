#pragma once
// The picture of a thumbnail cell: a dark rounded placeholder with a status text until an image
// arrives, then the image converted into the display's profile on the shared pool of the program's
// owner of background work (BackgroundWork::queue) and painted inside the same rounded rectangle, with an optional crop badge and selection outline.
// Subclasses produce the images and hand them to setImage on the GUI thread.
#include "app/Handover.h"
#include "imaging/IccProfileHandle.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <opencv2/core/mat.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <utility>

class QLabel;

namespace lumivant {

class DeferredImage : public QWidget {
    Q_OBJECT

public:
    struct Config {
        QSize size; // device-independent pixels
        bool cover = false; // fill the size by centre-cropping rather than fit inside it
        int cornerRadius = 0;
    };

    enum ErrorStatus : int { NoError = 0, NotFound = 1, LoadFailed = 2 };

    // What a producing subclass shares with its background work.
    struct AsyncState {
        std::atomic<bool> alive{true}; // cleared when the widget is destroyed
    };

    explicit DeferredImage(const Config& config);
    // Returns at once: a conversion still running keeps only its own copies and delivers nothing.
    ~DeferredImage() override;

    // The last image handed to setImage before conversion (shared pixels); empty while a
    // conversion runs.
    cv::Mat sourceImage() const;
    // The picture as painted (converted for the display); null until a conversion has ended.
    QImage picture() const;
    void setSelectedFrame(bool selected);
    void setCropBadge(bool badge);

    const Config& config() const { return config_; }
    ErrorStatus status() const;
    bool converting() const { return converting_.load(); }
    QString statusText() const;

    // The text of the status label for an empty image of that status.
    static QString statusTextFor(ErrorStatus status);
    // GUI thread: the display profile every later conversion uses instead of the main window's
    // (null: the main window's again). For tests and tools without a main window.
    static void setDisplayProfileOverride(IccProfileHandle profile);

signals:
    // After every setImage call has completed: at once for an empty image, after the
    // conversion (successful or not) for a non-empty one.
    void ready();

protected:
    // Any thread: runs `step` on the GUI thread unless the widget whose state it is has been
    // destroyed by then. The application object, which outlives every widget, carries it.
    template <class Step>
    static void postWhileAlive(std::shared_ptr<AsyncState> async, Step step) {
        postToApplication([async = std::move(async), step = std::move(step)]() mutable {
            if (async->alive.load()) {
                step();
            }
        });
    }

    // The answer of a render asked for the widget (RenderState::Answer): the picture made 8-bit BGR
    // on the render's thread; on the GUI thread, while the widget lives and the request was not
    // overtaken, `arrived` runs and the picture is shown through showRendered.
    std::function<void(const cv::Mat& rgba, std::stop_token stale)> renderAnswer(
        const std::shared_ptr<AsyncState>& async, std::function<void()> arrived);

    // GUI thread: a rendered picture, already 8-bit BGR, shown (converted for the display once,
    // by setImage). An empty one (nothing could be rendered) leaves the picture as it was.
    void showRendered(const cv::Mat& bgr);

    // GUI thread. 8- or 16-bit BGR, or float RGBA, in the working space. A call made while a
    // conversion runs waits its turn; calls are served in the order they were made.
    void setImage(cv::Mat image, ErrorStatus status);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyImage(cv::Mat image, ErrorStatus status);
    void finishConversion(QImage converted);
    void drainPending();

    bool selectedFrame_ = false;
    bool cropBadge_ = false;
    ErrorStatus status_ = NoError;
    QLabel* statusLabel_ = nullptr;
    QImage picture_;
    cv::Mat source_;
    mutable std::mutex mutex_; // picture_, source_, status_
    std::atomic<bool> converting_{false};
    std::deque<std::pair<cv::Mat, ErrorStatus>> pending_; // calls made while converting
    // Its alive flag is cleared by the destructor; a conversion's result is dropped then.
    std::shared_ptr<AsyncState> conversionAsync_ = std::make_shared<AsyncState>();
    Config config_;
};

} // namespace lumivant
