/*
 * Turns the current document into red, green, blue and luminance curves plus an optional waveform,
 * and paints them. Triggers from edits, prepared sources, UI state and showing the widget end in
 * requestUpdate(), which gathers the inputs on the GUI thread and posts one job. The worker
 * reduces, processes and counts the image in computeHistogram(), then posts the result back to
 * install(). The busy_ flag admits one computation at a time, and the shared link_ lets a late
 * result find out that its widget is gone.
 */
#include "ui/views/HistogramInspector.h"

#include "app/BackgroundWork.h"
#include "app/Handover.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "gpu/LaunchPriority.h"
#include "gpu/MemoryPool.h"
#include "imaging/ImageConversions.h"
#include "imaging/ImageGeometry.h"
#include "profiles/CoreAssetsManager.h"
#include "session/DeviceManager.h"
#include "session/EditorSession.h"
#include "session/InspectorCount.h"
#include "session/LumivantProcessor.h"
#include "session/Renderer.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumivant {
namespace {

constexpr auto kHistogramInspectorTag = "[Histogram]";
constexpr int kLevels = 256;
// 196,608 cells, laid out channel first, then column bucket, then level: cell = (channel * 256 +
// bucket) * 256 + level. buildWaveform() and sampleBilinear() must use the same order.
constexpr int kAccumulatorSize = 3 * kLevels * kLevels;
constexpr float kWaveformGain = 1530.0f; // a density of a sixth of the largest shows at full level
constexpr int kWaveformBackground = 28;

// Atomic because it is raised on the GUI thread and lowered wherever the last copy of a job's end
// mark is destroyed, which can be a worker.
std::atomic<int> running{0};

} // namespace

int HistogramInspector::runningComputations() { return running.load(); }

// Returns a reference, so a caller installs a hook by assigning to it; an empty function means no
// hook.
std::function<void()>& HistogramInspector::computationStartingHook() {
    static std::function<void()> hook;
    return hook;
}

HistogramInspector::HistogramInspector(QWidget* parent) : QWidget(parent) {
    link_->widget = this;
    editsRest_.setSingleShot(true);
    editsRest_.setInterval(kEditsRestMs);
    connect(&editsRest_, &QTimer::timeout, this, [this] { onEditsRested(); });
    const auto trigger = [this] { postTo(this, [this] { requestUpdate(); }); };
    EditorSession& session = EditorSession::instance();
    // Each edit restarts the single-shot timer, so edits arriving less than 150 ms apart give one
    // computation after the last of them. The other two subjects ask for an update without this
    // rest.
    subscriptions_ += session.editSettingsSubject().subscribe([this](const EditSettings&) {
        postTo(this, [this] { editsRest_.start(); });
    });
    subscriptions_ += session.sourcePreparedSubject().subscribe([trigger](int) { trigger(); });
    subscriptions_ += UIStateStore::instance().uiStateSubject().subscribe([trigger](const UIState&) { trigger(); });
}

HistogramInspector::~HistogramInspector() {
    subscriptions_.dispose();
    // Jobs hold their own reference to the link, so it outlives the widget. The pointer needs no
    // lock: it is cleared here and tested in the delivery, both on the GUI thread.
    link_->widget = nullptr;
}

// The last edit is counted: a computation still running makes it wait for the next rest.
void HistogramInspector::onEditsRested() {
    // requestUpdate() would drop the request while busy. With a 400 ms computation started just
    // before an edit at 0 ms, the timer fires at 150 and 300 ms, starts over, and the edit is
    // counted at about 450 ms.
    if (busy_->load()) {
        editsRest_.start();
        return;
    }
    requestUpdate();
}

void HistogramInspector::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // requestUpdate() tests visibility again, so a widget hidden within the delay starts nothing.
    // With this as the context, the call is dropped if the widget is destroyed first.
    QTimer::singleShot(kShowDelayMs, this, [this] { requestUpdate(); });
}

cv::Size HistogramInspector::reducedSize(cv::Size size, std::int64_t limit) {
    // Widened to 64 bits before multiplying, since the pixel count of a very large image does not
    // fit an int.
    const std::int64_t pixels = static_cast<std::int64_t>(size.width) * size.height;
    if (pixels <= limit) return size;
    // Both sides shrink by the root because the area shrinks by its square. 6000 x 4000 with a
    // limit of 2,000,000 gives s = 0.2887 and 1732 x 1154; cutting the fractions off keeps the
    // product under the limit.
    const double s = std::sqrt(static_cast<double>(limit) / static_cast<double>(pixels));
    return {std::max(1, static_cast<int>(size.width * s)), std::max(1, static_cast<int>(size.height * s))};
}

State HistogramInspector::chosenState(const std::optional<EditSettings>& edit, const ViewOptions& view) {
    State state = edit && view.filmShown() ? edit->state : State::defaults();
    state.output.clipping_colors.enabled = false; // clipping colours never enter the counts
    return state;
}

void HistogramInspector::requestUpdate() {
    EditorSession& session = EditorSession::instance();
    // A request that fails one of these tests is dropped, not queued; a later trigger has to ask
    // again.
    if (!session.hasDocument() || !isVisible() || busy_->load()) return;
    if (!session.openFailure().empty()) {
        clear(); // nothing to count: not the last image's counts either
        return;
    }
    Inputs inputs;
    inputs.prepared = session.currentDocument()->renderer->sharedPreparedImage();
    if (inputs.prepared.empty()) return;
    inputs.state = chosenState(session.editSettings(), UIStateStore::instance().state().editor.view);
    const SystemSettings& system = Settings::instance().system;
    inputs.showWaveform = system.showWaveform;
    inputs.highRes = system.highResInspector;

    // Set before posting, so that a second trigger on the GUI thread already sees the computation
    // as running.
    busy_->store(true);
    ++started_;
    // Until the computation ends or is dropped unrun (the widget gone first): the mark goes with the job.
    ++running;
    // A shared_ptr runs its deleter when the last copy goes, even around a null pointer. The job
    // holds a copy, so the flag and the counter are reset whether it returns, throws or is
    // destroyed unrun. The deleter captures busy_ by shared ownership because the widget may be
    // gone by then.
    const std::shared_ptr<void> ends(nullptr, [busy = busy_](std::nullptr_t) {
        busy->store(false);
        --running;
    });
    // The test hook is read here, on the GUI thread, like every other input of the worker.
    computations_.post([inputs = std::move(inputs), link = link_, hook = computationStartingHook(),
                        ends](std::stop_token) mutable {
        // Stays empty after an exception or a failed count; nothing is posted then and the widget
        // keeps what it shows.
        std::optional<Result> result;
        try {
            // The editor's picture goes first: its film runs do not wait behind this one.
            const launch_priority::BackgroundScope background;
            if (hook) hook();
            result = computeHistogram(std::move(inputs));
        } catch (const std::exception& e) {
            log(levels::error, kHistogramInspectorTag, "Histogram computation failed:", e.what());
        } catch (...) {
            log(levels::error, kHistogramInspectorTag, "Histogram computation failed");
        }
        if (result && QCoreApplication::instance() != nullptr) {
            // The application object as context: the widget may be gone; the link tells.
            postToApplication([link, result = std::move(*result)]() mutable {
                if (link->widget != nullptr) link->widget->install(std::move(result));
            });
        }
    });
}

void HistogramInspector::clear() {
    // Same shape as the initial value: four channels of 256 bins, with luminance as the fourth.
    histogram_ = Histogram{4, 256};
    waveform_ = QImage();
    update();
}

void HistogramInspector::install(Result result) {
    // Counted from the image before a document whose file failed to open.
    if (!EditorSession::instance().openFailure().empty()) return;
    histogram_ = std::move(result.histogram);
    // No value leaves the old waveform in place, while a null QImage replaces it and so gives the
    // histogram the full width.
    if (result.waveform) waveform_ = std::move(*result.waveform);
    ++installed_;
    QTimer::singleShot(10, this, [this] { update(); });
}

std::optional<HistogramInspector::Result> HistogramInspector::computeHistogram(Inputs inputs) {
    if (inputs.prepared.empty()) return std::nullopt;
    const launch_priority::BackgroundFilmTurn film; // its images are made in its turn
    cv::Mat image = inputs.prepared;
    const cv::Size reduced = reducedSize(image.size(), inputs.highRes ? kHighResPixelLimit : kPixelLimit);
    if (reduced != image.size()) {
        cv::Mat smaller;
        // Written to a separate Mat, because image still shares its pixels with the prepared
        // source, which must not change. INTER_AREA averages the source pixels that each reduced
        // pixel covers.
        cv::resize(image, smaller, reduced, 0, 0, cv::INTER_AREA);
        image = smaller;
    }
    const CommandQueueLease queue; // given back on every way out
    // Declared after the lease so that it is destroyed first: the work scope must end while its
    // queue is still held.
    const WorkQueueScope work(queue.get()); // its intermediates go when the count is done
    // The pixel limit does not bound a single side: 40000 x 50 is exactly 2,000,000 pixels and
    // passes unreduced.
    image = fitWithin(image, LumivantProcessor::largestImage(queue.get())); // a long panorama: one texture
    State state = std::move(inputs.state);
    CoreAssetsManager::instance().applyProfiles(state);
    std::optional<InspectorCount> count = countForInspector(image, std::move(state), queue.get());
    if (!count) {
        return std::nullopt; // reported and logged by the count
    }
    Result result;
    // With the setting off this is a null image, which removes a waveform shown earlier. An empty
    // output gives no value instead, which keeps it.
    result.waveform = inputs.showWaveform ? buildWaveform(count->output) : std::optional<QImage>(QImage());
    result.histogram = std::move(count->histogram);
    return result;
}

float HistogramInspector::sampleBilinear(const std::vector<float>& a, int channel, float x, float y) {
    const auto at = [&](int column, int level) { return a[(channel * kLevels + column) * kLevels + level]; };
    // Expects x and y within 0..255. At 255 the upper neighbour is clamped back onto the same cell
    // and its weight is 0, so the last column and level read no cell beyond their own row.
    const int x0 = std::clamp(static_cast<int>(x), 0, kLevels - 1);
    const int x1 = std::clamp(x0 + 1, 0, kLevels - 1);
    const int y0 = std::clamp(static_cast<int>(y), 0, kLevels - 1);
    const int y1 = std::clamp(y0 + 1, 0, kLevels - 1);
    const float fx = x - std::trunc(x);
    const float fy = y - std::trunc(y);
    return (1 - fx) * (1 - fy) * at(x0, y0) + fx * (1 - fy) * at(x1, y0) + (1 - fx) * fy * at(x0, y1) +
           fx * fy * at(x1, y1);
}

std::optional<QImage> HistogramInspector::buildWaveform(const cv::Mat& bgr) {
    if (bgr.empty()) return std::nullopt;
    std::vector<float> accumulator(kAccumulatorSize, 0.0f);
    const int columns = bgr.cols;
    for (int y = 0; y < bgr.rows; ++y) {
        // Rows are read as three bytes per pixel, so the caller must pass an 8-bit, three-channel
        // image.
        const cv::Vec3b* row = bgr.ptr<cv::Vec3b>(y);
        for (int x = 0; x < columns; ++x) {
            // Spreads any image width over 256 buckets: with 1024 columns, four share a bucket and
            // x = 1023 lands in 255. An image narrower than 256 leaves some buckets empty.
            const int bucket = std::min(static_cast<int>((static_cast<std::int64_t>(kLevels) * x) / columns), kLevels - 1);
            for (int channel = 0; channel < 3; ++channel) {
                const int level = row[x][2 - channel]; // BGR: red is the third
                accumulator[(channel * kLevels + bucket) * kLevels + level] += 1.0f;
            }
        }
    }
    const float largest = std::max(1.0f, *std::max_element(accumulator.begin(), accumulator.end()));
    // Scales by the fullest cell of all three channels, which keeps their relative strength. If
    // that cell holds 765, the gain is 2: a density of 10 is drawn at 20 + 28 = 48, and one of 114
    // reaches the cap of 255.
    const float gain = kWaveformGain / largest;

    QImage out(kWaveformSide, kWaveformSide, QImage::Format_RGB888);
    out.fill(QColor(kWaveformBackground, kWaveformBackground, kWaveformBackground));
    const float last = static_cast<float>(kWaveformSide - 1);
    for (int r = 0; r < kWaveformSide; ++r) {
        // Row 0 is the top of the image and stands for level 255; the bottom row stands for level
        // 0.
        const float level = (1.0f - static_cast<float>(r) / last) * 255.0f;
        uchar* line = out.scanLine(r);
        for (int i = 0; i < kWaveformSide; ++i) {
            const float bucket = (static_cast<float>(i) / last) * 255.0f;
            int v[3];
            for (int channel = 0; channel < 3; ++channel) {
                v[channel] = static_cast<int>(sampleBilinear(accumulator, channel, bucket, level) * gain);
            }
            if (v[0] <= 0 && v[1] <= 0 && v[2] <= 0) continue;
            for (int channel = 0; channel < 3; ++channel) {
                line[i * 3 + channel] = static_cast<uchar>(std::min(v[channel] + kWaveformBackground, 255));
            }
        }
    }
    return out.copy();
}

QPainterPath HistogramInspector::curvePath(const Histogram::Channel& bins, int width, int height) {
    const std::size_t n = bins.n_elem;
    if (n <= 4) return {};
    const float largest = bins.max();
    // Written as a negation so that a NaN maximum also ends here, before the division.
    if (!(largest > 0.0f)) return {}; // no counts: no curve
    std::vector<float> xs(n), ys(n);
    for (std::size_t i = 0; i < n; ++i) {
        xs[i] = static_cast<float>(i) / static_cast<float>(n - 1);
        // The root lifts small counts: a bin with a quarter of the largest count reaches half the
        // height. y runs downwards, so 1 is the baseline.
        ys[i] = 1.0f - std::sqrt(bins[i] / largest);
    }
    // Both ends are pinned to the baseline so that the filled luminance shape closes along the
    // bottom. The counts of the first and last bin still take part in the maximum.
    ys.front() = ys.back() = 1.0f;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    QPainterPath path(QPointF(w * xs[0], h * ys[0]));
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // Each inner bin is a control point and each segment ends midway to the next bin, so
        // neighbouring segments meet with the same slope. The curve is therefore smooth but
        // generally passes below a peak's tip.
        path.quadTo(QPointF(w * xs[i], h * ys[i]),
                    QPointF(w * (xs[i] + xs[i + 1]) / 2.0f, h * (ys[i] + ys[i + 1]) / 2.0f));
    }
    path.lineTo(QPointF(w * xs[n - 1], h * ys[n - 1]));
    return path;
}

void HistogramInspector::paintEvent(QPaintEvent*) {
    const int w = width();
    const int h = height();
    // For an odd width the waveform gets the extra pixel: 301 splits into 150 and 151.
    const int histogramWidth = waveform_.isNull() ? w : w / 2;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), QColor(kBackground));
    if (!waveform_.isNull()) painter.drawImage(QRect(w / 2, 0, w - w / 2, h), waveform_);
    if (histogram_.size == 0 || histogram_.channels.size() < 4) return;

    // The luminance area is filled first, without an outline, so that the three colour curves lie
    // on top of it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(kLumaFill));
    painter.drawPath(curvePath(histogram_.channels[3], histogramWidth, h));
    painter.setBrush(Qt::NoBrush);
    const QRgb colours[3] = {kRedCurve, kGreenCurve, kBlueCurve};
    for (int channel = 0; channel < 3; ++channel) {
        QColor colour(colours[channel]);
        colour.setAlpha(200);
        painter.setPen(QPen(colour, 1));
        painter.drawPath(curvePath(histogram_.channels[channel], histogramWidth, h));
    }
}

} // namespace lumivant
