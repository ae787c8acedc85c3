#pragma once
// The browser's full-screen look at its one selected image: a frameless dialog over the
// primary screen with a zoomable view of the image, a failure text in its place when it cannot be
// shown, and an information strip (file name, rating stars) that shows while the mouse moves.
// The image is loaded at full size, converted to the working profile, developed with its stored
// edit while the browser's film preview is on (raw tone, crop, the film process on a device
// queue) and converted for the display (FullscreenPreviewLoad.h); all of it in the dialog's
// newest-wins lane, while the GUI thread shows the wait cursor and, at once, the picture the
// browser's cell shows of the file (when the caller can name one). Every key acts while a load
// runs: a newer load replaces a waiting one and stops an older one at its next step (its result is
// never shown), so the fs_preview arrow commands step
// through the browser's list, moving its selection, and Space or Escape closes, in the order
// typed. The workspace is "FullscreenPreview" while it is open.
//
//   showFullscreenPreview(cellPicture); // from the browser grid; returns when the preview is closed
#include "app/BackgroundWork.h"
#include "app/Subject.h"
#include "ui/FullscreenPreviewLoad.h"

#include <QDialog>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <opencv2/core/mat.hpp>

class QLabel;

namespace lumivant {

class BrowserImagePreview;
class ImageViewer;
class ThumbnailRatingWidget;

// The picture shown of an entry while its own load runs; null for none.
using PreviewFirstPicture = std::function<QImage(const std::string& entry)>;

// Runs the preview over the main window, taking all input until it closes, when the browser has
// exactly one image selected.
void showFullscreenPreview(PreviewFirstPicture firstPicture = {});

class BrowserImagePreview : public QDialog {
    Q_OBJECT
public:
    static constexpr int kFirstLoadDelayMs = 100;
    static constexpr int kInfoHideMs = 3000;
    static constexpr const char* kLoadFailedText = "Unable to show image. Reason: Failed to load image file.";
    static constexpr const char* kTransformFailedText = "Unable to show image. Reason: ICC transform failed.";

    // The one preview of the main window, made at its first opening and hidden between openings.
    static BrowserImagePreview& over(QWidget* mainWindow);
    ~BrowserImagePreview() override;

    // Shows the browser's selected image, the first picture at once while its load runs.
    void openOn(PreviewFirstPicture firstPicture);
    // Closes it if open and lets go of its loads, pictures, filters and subscriptions; only its
    // hidden window stays, for the keys addressed to it, until the next opening (over).
    void letGo();

    // Process-wide: whether the preview opens full screen (always, unless changed), and whether the
    // main window was in full-screen state when the preview last opened.
    static bool previewFullscreen;
    static bool mainWindowWasFullScreen;

    // Starts loading, developing and converting the current file on a pool thread and returns;
    // the result is shown on the GUI thread once it is ready. `loading` holds until then.
    void loadAndShow();

    const std::string& path() const { return path_; }
    bool isLoading() const { return loading_; }
    ImageViewer* viewer() const { return viewer_; }
    QLabel* messageLabel() const { return messageLabel_; }
    QLabel* nameLabel() const { return nameLabel_; }
    QWidget* infoWidget() const { return infoWidget_; }
    ThumbnailRatingWidget* ratingWidget() const { return ratingWidget_; }

    // Loads of every preview asked for and neither ended nor dropped unrun.
    static int runningLoads();
    // Runs on each load's worker before its work, given the load's stop token (tests hold it
    // there); read when a load is asked for.
    static std::function<void(std::stop_token)>& loadStartingHook();

public slots:
    void key_Up();
    void key_Down();
    void key_Left();
    void key_Right();

protected:
    // Also every other window's input while the preview is open: see inputOfAnotherWindow.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    explicit BrowserImagePreview(QWidget* parent);
    void setFullscreenMode(bool fullscreen);
    bool inputOfAnotherWindow(QObject* watched, QEvent* event);
    void setPath(const std::string& entry);
    // The first picture of the current entry, when there is one, until its load ends.
    void showFirstPicture();
    // loadAndShow, and the information strip filled once its result is shown.
    void loadAndShowWithInfo();
    // GUI thread: the result of the newest load.
    void finishLoad(FullscreenPreviewPicture picture);
    void updateInfo();
    void onRatingChanged();
    int storedRating() const;
    void showPrevious();
    void showNext();
    void showEntry(const std::string& entry);

    rx::CompositeDisposable subscriptions_;
    PreviewFirstPicture firstPicture_;
    std::string entry_; // as the browser names it: a path, or a project entry id
    std::string path_;
    std::string projectEntryId_;
    ImageViewer* viewer_;
    QLabel* nameLabel_;
    QLabel* messageLabel_;
    QWidget* infoWidget_;
    ThumbnailRatingWidget* ratingWidget_;
    bool loading_ = false;
    bool infoAfterLoad_ = false;
    bool closed_ = false; // the browser has the keys back
    QTimer infoTimer_;
    cv::Mat displayImage_;
    // What a load shares with the dialog: the dialog, on the GUI thread. Which load is the newest
    // the lane tells by the load's stop token.
    struct LoadLink {
        BrowserImagePreview* preview = nullptr; // GUI thread only; null once the dialog is gone
    };
    std::shared_ptr<LoadLink> link_ = std::make_shared<LoadLink>();
    // Its end stops a running load and leaves it to end on its worker: a load holds what it uses.
    BackgroundLane loads_{"[Browser] preview load", BackgroundLane::Kind::newestWins, BackgroundLane::End::leaves};
};

} // namespace lumivant
