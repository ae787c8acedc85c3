// The histogram and waveform inspector: the reduced sizes, the counts of a real document through
// the film process and the device's histogram, the State it counts with, one computation at a
// time, the recompute after show, the waveform's densities and the curves' shape.
#include "app/ExitWait.h"
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "gpu/LaunchPriority.h"
#include "ui/views/HistogramInspector.h"

#include "../session/SessionTestSupport.h"

#include <QApplication>
#include <QTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>
#include <numeric>
#include <thread>

using namespace lumivant;
using namespace lumivant::test;

namespace {

double binSum(const Histogram& histogram, std::size_t channel) {
    return arma::accu(arma::conv_to<arma::Col<double>>::from(histogram.channels.at(channel)));
}

std::string writeFlatJpeg(const std::filesystem::path& folder, const std::string& name, int width, int height,
                          cv::Scalar colour) {
    const std::string path = (folder / name).string();
    EXPECT_TRUE(cv::imwrite(path, cv::Mat(height, width, CV_8UC3, colour)));
    return path;
}

class InspectorTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        UIStateStore::instance().state().editor.view = ViewOptions{};
        Settings::instance().system.showWaveform = false;
        Settings::instance().system.highResInspector = false;
    }
    void TearDown() override {
        HistogramInspector::computationStartingHook() = {};
        inspector.reset();
        EXPECT_TRUE(pumpUntil([] { return HistogramInspector::runningComputations() == 0; }));
        Settings::instance().system.showWaveform = false;
        Settings::instance().system.highResInspector = true;
        SessionTest::TearDown();
    }

    // The document loaded and the session's own publications after it (the preset thumbnails'
    // request) made, so that only the test triggers the inspector.
    void openQuietly(const std::string& path) {
        session().openImages({path}, "");
        settle();
        pumpFor(std::chrono::milliseconds(400));
    }

    void makeShownInspector() {
        inspector = std::make_unique<HistogramInspector>();
        inspector->resize(512, 200);
        inspector->show();
    }
    // One trigger, then until its result is installed.
    void computeNow() {
        const int before = inspector->resultsInstalled();
        UIStateStore::instance().publish();
        ASSERT_TRUE(pumpUntil([&] { return inspector->resultsInstalled() > before && !inspector->isComputing(); }))
            << "no result";
    }

    std::unique_ptr<HistogramInspector> inspector;
};

TEST(HistogramInspectorSizes, ImagesAboveThePixelLimitAreScaledDownToIt) {
    struct Case {
        cv::Size size;
        std::int64_t limit;
        cv::Size reduced;
    };
    for (const Case& c : {Case{{4000, 3000}, HistogramInspector::kPixelLimit, {1632, 1224}},
                          Case{{4000, 3000}, HistogramInspector::kHighResPixelLimit, {2828, 2121}},
                          Case{{1000, 1000}, HistogramInspector::kPixelLimit, {1000, 1000}},
                          Case{{2000, 1000}, HistogramInspector::kPixelLimit, {2000, 1000}},
                          Case{{3'000'000, 1}, HistogramInspector::kPixelLimit, {2'449'489, 1}}}) {
        EXPECT_EQ(HistogramInspector::reducedSize(c.size, c.limit), c.reduced) << c.size;
    }
}

TEST_F(InspectorTest, AMidGreyDocumentIsCountedAtTheReducedSizeInEveryChannel) {
    openQuietly(writeFlatJpeg(folder(), "grey.jpg", 4000, 3000, cv::Scalar(128, 128, 128)));
    makeShownInspector();
    for (const auto& [highRes, pixels] : {std::pair{false, 1632.0 * 1224.0}, std::pair{true, 2828.0 * 2121.0}}) {
        SCOPED_TRACE(highRes);
        Settings::instance().system.highResInspector = highRes;
        computeNow();
        const Histogram& histogram = inspector->histogram();
        ASSERT_EQ(histogram.size, 256u);
        ASSERT_EQ(histogram.channels.size(), 4u);
        for (std::size_t channel = 0; channel < 4; ++channel) EXPECT_EQ(binSum(histogram, channel), pixels);
        // A flat picture: one spike per channel.
        for (std::size_t channel = 0; channel < 4; ++channel) {
            const Histogram::Channel bins = histogram.channel(channel);
            EXPECT_EQ(arma::accu(bins > 0.0f), 1u) << channel;
        }
    }
    EXPECT_TRUE(inspector->waveform().isNull());
}

// The State counted: the document's while the processed image is shown, the product defaults
// while the preview is off or the original shown; never the clipping colours.
TEST_F(InspectorTest, TheDocumentsStateUnlessTheOriginalIsShownAndNeverTheClippingColours) {
    cv::Mat picture(300, 400, CV_8UC3);
    for (int y = 0; y < picture.rows; ++y) picture.row(y).setTo(cv::Scalar(255 * y / 299, 200, 255 * y / 299));
    picture.colRange(0, 100).setTo(cv::Scalar(255, 255, 255)); // clipped whites
    const std::string path = (folder() / "clipped.jpg").string();
    ASSERT_TRUE(cv::imwrite(path, picture));
    openQuietly(path);
    makeShownInspector();
    UIState& ui = UIStateStore::instance().state();

    computeNow();
    const Histogram defaults = inspector->histogram();

    State edited = State::defaults();
    edited.output.clipping_colors.enabled = false;
    edited.bloom_options.enabled = true;
    edited.bloom_options.impact.value = 90.0f;
    session().setState(edited, true, true);
    settle();
    computeNow();
    const Histogram withEdit = inspector->histogram();
    EXPECT_FALSE(arma::approx_equal(withEdit.channels[3], defaults.channels[3], "absdiff", 0.5f))
        << "the edit changes the counts";

    struct Case {
        const char* name;
        bool preview, original, clippingSwitch, clippingInState;
        const Histogram* expected;
    };
    for (const Case& c : {Case{"preview off", false, false, false, false, &defaults},
                          Case{"original shown", true, true, false, false, &defaults},
                          Case{"clipping switch on", true, false, true, false, &withEdit},
                          Case{"clipping colours in the state", true, false, true, true, &withEdit}}) {
        SCOPED_TRACE(c.name);
        ui.editor.view.preview = c.preview;
        ui.editor.view.previewOriginal = c.original;
        ui.settings.clipping = c.clippingSwitch;
        State state = edited;
        state.output.clipping_colors.enabled = c.clippingInState;
        session().setState(state, true, true);
        settle();
        computeNow();
        for (std::size_t channel = 0; channel < 4; ++channel) {
            EXPECT_TRUE(arma::approx_equal(inspector->histogram().channels[channel], c.expected->channels[channel],
                                           "absdiff", 0.5f))
                << channel;
        }
    }
    ui.settings.clipping = false;
    ui.editor.view = ViewOptions{};
}

TEST_F(InspectorTest, OneComputationAtATimeATriggerDuringOneIsDroppedAndShowingRecomputesAfterHalfASecond) {
    openQuietly(writeFlatJpeg(folder(), "one.jpg", 200, 100, cv::Scalar(30, 90, 160)));
    auto gate = std::make_shared<Gate>();
    HistogramInspector::computationStartingHook() = [gate] { gate->pass(); };
    makeShownInspector();
    EXPECT_EQ(inspector->computationsStarted(), 0) << "the show waits half a second";
    ASSERT_TRUE(pumpUntil([&] { return inspector->computationsStarted() == 1; }, std::chrono::seconds(5)));
    gate->waitForWaiting(1);
    for (int i = 0; i < 3; ++i) UIStateStore::instance().publish();
    session().sourcePreparedSubject().onNext(0);
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(inspector->computationsStarted(), 1);
    gate->open();
    ASSERT_TRUE(pumpUntil([&] { return inspector->resultsInstalled() == 1 && !inspector->isComputing(); }));
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(inspector->computationsStarted(), 1) << "the dropped triggers are not replayed";

    // Hidden: triggers do nothing; shown again: one computation half a second later.
    inspector->hide();
    UIStateStore::instance().publish();
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(inspector->computationsStarted(), 1);
    const auto shown = std::chrono::steady_clock::now();
    inspector->show();
    ASSERT_TRUE(pumpUntil([&] { return inspector->computationsStarted() == 2; }, std::chrono::seconds(5)));
    EXPECT_GE(std::chrono::steady_clock::now() - shown, std::chrono::milliseconds(500 - 20))
        << "an update 500 ms after it is shown";
}

// While a slider is dragged the editor's picture has the machine: edits that stream start no
// computation; once they rest one computation counts the last, as a background run.
TEST_F(InspectorTest, StreamingEditsWaitUntilTheyRestAndTheCountGivesWayToTheEditorsPicture) {
    openQuietly(writeFlatJpeg(folder(), "drag.jpg", 300, 200, cv::Scalar(90, 110, 130)));
    auto background = std::make_shared<std::atomic<int>>(0);
    HistogramInspector::computationStartingHook() = [background] {
        if (launch_priority::is_background_thread()) ++*background;
    };
    makeShownInspector();
    ASSERT_TRUE(pumpUntil([&] { return inspector->resultsInstalled() >= 1 && !inspector->isComputing(); }));
    pumpFor(std::chrono::milliseconds(HistogramInspector::kShowDelayMs + 100));
    const int before = inspector->computationsStarted();
    State state = State::defaults();
    for (int i = 0; i < 10; ++i) {
        state.output.opacity.value = 10.0f * static_cast<float>(i);
        session().setState(state, true, true);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(inspector->computationsStarted(), before) << "a computation while the edits came";
    ASSERT_TRUE(pumpUntil([&] { return inspector->computationsStarted() > before && !inspector->isComputing(); }));
    pumpFor(std::chrono::milliseconds(HistogramInspector::kEditsRestMs + 100));
    EXPECT_EQ(inspector->computationsStarted(), before + 1) << "one computation for the rested edits";
    EXPECT_EQ(background->load(), inspector->computationsStarted()) << "every count ran as a background run";
}

TEST_F(InspectorTest, AComputationThatOutlivesItsWidgetDeliversNothing) {
    openQuietly(writeFlatJpeg(folder(), "gone.jpg", 300, 200, cv::Scalar(60, 60, 60)));
    auto gate = std::make_shared<Gate>();
    HistogramInspector::computationStartingHook() = [gate] { gate->pass(); };
    makeShownInspector();
    UIStateStore::instance().publish();
    QCoreApplication::processEvents();
    gate->waitForWaiting(1);
    inspector.reset();
    gate->open();
    EXPECT_TRUE(pumpUntil([] { return HistogramInspector::runningComputations() == 0; }));
    pumpFor(std::chrono::milliseconds(50)); // its delivery, if any, runs and finds no widget
}

// Quitting right after the editor closed: the last picture's histogram may still be computed on
// its thread, with a command queue and the film's caches that exit destroys. The exit's wait waits
// for it as for the session's own jobs.
TEST_F(InspectorTest, TheExitWaitsForAHistogramStillComputedAfterTheEditorClosed) {
    openQuietly(writeFlatJpeg(folder(), "last.jpg", 300, 200, cv::Scalar(40, 120, 200)));
    auto gate = std::make_shared<Gate>();
    HistogramInspector::computationStartingHook() = [gate] { gate->pass(); };
    makeShownInspector();
    UIStateStore::instance().publish();
    QCoreApplication::processEvents();
    gate->waitForWaiting(1);
    session().closeSession(true);
    inspector.reset();
    // Held past the session's own wait, which has nothing left to wait for.
    std::thread opener([gate] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        gate->open();
    });
    EXPECT_TRUE(waitForBackgroundWorkBeforeExit(std::chrono::seconds(30)));
    EXPECT_EQ(HistogramInspector::runningComputations(), 0) << "the exit went on while a histogram was computed";
    opener.join();
}

TEST_F(InspectorTest, TheWaveformShowsBesideTheHistogramWhenSwitchedOn) {
    openQuietly(writeFlatJpeg(folder(), "wave.jpg", 320, 200, cv::Scalar(40, 120, 200)));
    makeShownInspector();
    Settings::instance().system.showWaveform = true;
    computeNow();
    ASSERT_FALSE(inspector->waveform().isNull());
    EXPECT_EQ(inspector->waveform().size(), QSize(512, 512));
    const QImage shot = inspector->grab().toImage();
    EXPECT_EQ(shot.pixel(300, 5), qRgb(28, 28, 28)) << "waveform background in the right half";
    EXPECT_EQ(shot.pixel(5, 5), qRgb(44, 44, 44));
    Settings::instance().system.showWaveform = false;
    computeNow();
    EXPECT_TRUE(inspector->waveform().isNull());
}

// Columns of 600 pixels, one bucket each: column 0 black, the last `whites` white, the rest at
// level 128, so that the largest density is 600.
TEST(HistogramWaveform, DensitiesScaleBy1530OverTheLargestOnTheDarkBackground) {
    struct Case {
        int whites;
        int component;
    };
    for (const Case& c : {Case{10, 53}, Case{100, 255}, Case{1, 30}}) {
        SCOPED_TRACE(c.whites);
        cv::Mat bgr(600, 256, CV_8UC3, cv::Scalar(128, 128, 128));
        bgr.col(0).setTo(cv::Scalar(0, 0, 0));
        bgr.col(255).rowRange(0, c.whites).setTo(cv::Scalar(255, 255, 255));
        const std::optional<QImage> waveform = HistogramInspector::buildWaveform(bgr);
        ASSERT_TRUE(waveform.has_value());
        // Top right: bucket 255 at level 255; bottom left: bucket 0 at level 0, the largest.
        EXPECT_EQ(waveform->pixel(511, 0), qRgb(c.component, c.component, c.component));
        EXPECT_EQ(waveform->pixel(0, 511), qRgb(255, 255, 255));
        EXPECT_EQ(waveform->pixel(0, 0), qRgb(28, 28, 28)) << "no density: background";
    }
    EXPECT_FALSE(HistogramInspector::buildWaveform(cv::Mat()).has_value());

    // Between buckets and levels the densities blend bilinearly.
    std::vector<float> accumulator(3 * 256 * 256, 0.0f);
    accumulator[(1 * 256 + 10) * 256 + 20] = 8.0f;
    accumulator[(1 * 256 + 11) * 256 + 20] = 4.0f;
    EXPECT_FLOAT_EQ(HistogramInspector::sampleBilinear(accumulator, 1, 10.25f, 20.0f), 7.0f);
    EXPECT_FLOAT_EQ(HistogramInspector::sampleBilinear(accumulator, 1, 10.0f, 20.5f), 4.0f);
    EXPECT_FLOAT_EQ(HistogramInspector::sampleBilinear(accumulator, 0, 10.0f, 20.0f), 0.0f);
    EXPECT_FLOAT_EQ(HistogramInspector::sampleBilinear(accumulator, 1, 255.0f, 255.0f), 0.0f) << "edges clamp";
}

TEST(HistogramCurves, EveryCurveRunsFromBottomLeftToBottomRightWithSquareRootHeights) {
    Histogram::Channel bins(256, arma::fill::zeros);
    EXPECT_TRUE(HistogramInspector::curvePath(bins, 200, 100).isEmpty()) << "no counts: no curve";
    EXPECT_TRUE(HistogramInspector::curvePath(Histogram::Channel(4, arma::fill::ones), 200, 100).isEmpty());

    bins[0] = 3.0f;   // ends are drawn at the bottom whatever they hold
    bins[100] = 4.0f; // the largest
    bins[50] = bins[51] = 1.0f; // a quarter: half height
    const QPainterPath path = HistogramInspector::curvePath(bins, 200, 100);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0, 100));
    EXPECT_EQ(QPointF(path.elementAt(path.elementCount() - 1)), QPointF(200, 100));
    // The quadratic from point 50 ends half way to point 51 (Qt keeps it as a cubic of three elements).
    const QPointF between = path.elementAt(3 * 50);
    EXPECT_NEAR(between.x(), 200.0 * 50.5 / 255.0, 1e-3);
    EXPECT_NEAR(between.y(), 50.0, 1e-3);
    // An all-black picture: every count in bin 0, drawn as the bottom edge.
    Histogram::Channel black(256, arma::fill::zeros);
    black[0] = 1e6f;
    for (const QPainterPath& p : {path, HistogramInspector::curvePath(black, 200, 100)}) {
        for (int i = 0; i < p.elementCount(); ++i) {
            const QPointF point = p.elementAt(i);
            EXPECT_TRUE(std::isfinite(point.x()) && std::isfinite(point.y())) << i;
        }
    }
    EXPECT_EQ(HistogramInspector::curvePath(black, 200, 100).boundingRect().height(), 0.0);
}

} // namespace
