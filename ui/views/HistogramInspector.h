#pragma once
// The editor's histogram panel content: red, green, blue and luminance histograms of the current
// document as the film process shows it and, with the "show waveform" setting, a 512 x 512 RGB
// waveform beside them.
//
// Each computation reduces the prepared source to at most 2,000,000 pixels (6,000,000 with "high
// res inspector"), film-processes it once more on a command queue and counts it on the device,
// in the widget's lane of the background pool, one at a time: a trigger while one runs is dropped. An edit
// waits until the edits rest (no newer one for kEditsRestMs), so that while a slider is dragged
// the editor's picture has the machine; the computation then counts the last edit. The GUI
// thread takes the inputs (the prepared image, the State, the two settings) when it starts a
// computation and installs the result; the worker touches nothing else of the application's
// state. A computation that outlives the widget delivers nothing.
#include "app/BackgroundWork.h"
#include "app/Subject.h"
#include "gpu/Histogram.h"
#include "state/EditSettings.h"
#include "state/State.h"

#include <QImage>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

#include <opencv2/core/mat.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumivant {

struct ViewOptions;


class HistogramInspector : public QWidget {
    Q_OBJECT

public:
    explicit HistogramInspector(QWidget* parent = nullptr);
    ~HistogramInspector() override;

    static constexpr std::int64_t kPixelLimit = 2'000'000;
    static constexpr std::int64_t kHighResPixelLimit = 6'000'000;
    static constexpr int kWaveformSide = 512;
    static constexpr int kShowDelayMs = 500;
    // An edit is counted once no newer edit has come for this long.
    static constexpr int kEditsRestMs = 150;

    // What one computation works from, taken on the GUI thread.
    struct Inputs {
        cv::Mat prepared; // shared with the renderer, never written
        State state;
        bool showWaveform = false;
        bool highRes = false;
    };
    struct Result {
        Histogram histogram;
        // Empty: keep the shown waveform; a null image: show none.
        std::optional<QImage> waveform;
    };

    // The size an image is counted at: the whole image up to `limit` pixels, else scaled down
    // by sqrt(limit / pixels), each side at least 1.
    static cv::Size reducedSize(cv::Size size, std::int64_t limit);
    // The document's State, or the product defaults while the processed image is not shown;
    // clipping colours off either way.
    static State chosenState(const std::optional<EditSettings>& edit, const ViewOptions& view);
    // The film process and the count (any thread; needs the device). Empty for an empty image and
    // when the film process or the count failed.
    static std::optional<Result> computeHistogram(Inputs inputs);
    // The waveform of an 8-bit BGR image; empty for an empty image.
    static std::optional<QImage> buildWaveform(const cv::Mat& bgr);
    // Accumulator of 3 x 256 x 256 densities: [channel][column bucket][level].
    static float sampleBilinear(const std::vector<float>& accumulator, int channel, float x, float y);
    // The outline of one channel in a width x height area; empty for 4 bins or fewer and for a
    // channel without counts.
    static QPainterPath curvePath(const Histogram::Channel& bins, int width, int height);

    const Histogram& histogram() const { return histogram_; }
    const QImage& waveform() const { return waveform_; }
    bool isComputing() const { return busy_->load(); }
    int computationsStarted() const { return started_; }
    int resultsInstalled() const { return installed_; }
    // Computations of every inspector neither ended nor dropped unrun.
    static int runningComputations();
    // Runs on each computation's worker before its work (tests hold it there).
    static std::function<void()>& computationStartingHook();

    static constexpr QRgb kBackground = qRgb(44, 44, 44);
    static constexpr QRgb kLumaFill = qRgb(74, 74, 74);
    static constexpr QRgb kRedCurve = qRgb(255, 71, 28);
    static constexpr QRgb kGreenCurve = qRgb(0, 163, 42);
    static constexpr QRgb kBlueCurve = qRgb(31, 129, 255);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What the computation's thread reaches the widget through: cleared by the destructor, read
    // on the GUI thread only.
    struct Link {
        HistogramInspector* widget = nullptr;
    };

    void requestUpdate();
    void onEditsRested();
    // Shows no counts (the current document's file gave no picture).
    void clear();
    void install(Result result);

    std::shared_ptr<std::atomic<bool>> busy_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Link> link_ = std::make_shared<Link>();
    Histogram histogram_{4, 256};
    QImage waveform_;
    int started_ = 0;
    int installed_ = 0;
    QTimer editsRest_;
    rx::CompositeDisposable subscriptions_;
    // Its end leaves a running computation to end on its worker (it holds what it uses; the exit
    // waits for it) and drops one not yet started.
    BackgroundLane computations_{"[Histogram] computation", BackgroundLane::Kind::newestWins,
                                 BackgroundLane::End::leaves};
};

} // namespace lumivant
