// Rendered thumbnail pictures on the real OpenCL device as start-up leaves the process: the
// debounced render of an input with a State, stale renders dropped, reset, one display transform
// of a rendered picture, and preset thumbnails over the editing session's current document.
#include "ui/widgets/DeferredImage_Rendered.h"

#include "gpu/LaunchPriority.h"
#include "imaging/IccTransform.h"
#include "imaging/ImageConversions.h"
#include "session/RenderState.h"
#include "state/presets/PresetsManager.h"

#include "DeferredImageTestSupport.h"
#include "SessionTestSupport.h"
#include "StartedSessionProcess.h"
#include "support/ConsoleCapture.h"

#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <opencv2/imgproc.hpp>

#include <chrono>
#include <optional>
#include <memory>
#include <mutex>

using namespace lumivant;
using namespace lumivant::test;

namespace {

const auto* const startedProcess =
    ::testing::AddGlobalTestEnvironment(new StartedSessionProcess("lumivant-deferred-image-rendered-test"));

using Clock = std::chrono::steady_clock;

// Exposes the producer's picture for the checks.
class TestRendered : public DeferredImage_Rendered {
public:
    using DeferredImage_Rendered::DeferredImage_Rendered;
    QImage shown() { return grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

DeferredImage::Config cell(int width, int height) {
    DeferredImage::Config c;
    c.size = QSize(width, height);
    return c;
}

// Smooth ramps in all three channels: every film stage has something to change.
cv::Mat rampInput(int width, int height) {
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(40 + 150 * x / width),
                                                  static_cast<uchar>(60 + 120 * y / height), 110);
    return image;
}

State brighter() {
    State state = State::defaults();
    state.input.camera.exposure.compensation = 1.5f;
    return state;
}

// The same render asked of the render state directly, made 8-bit BGR.
cv::Mat renderedDirectly(const cv::Mat& bgr, const State& state) {
    std::mutex mutex;
    cv::Mat result;
    const int key = 0;
    RenderState::instance().request(
        &key,
        [rgba = toFloatRGBA(bgr), state = std::make_shared<const State>(state)] {
            return std::optional<RenderState::Render>(RenderState::Render{rgba, state});
        },
        [&](const cv::Mat& rgba, std::stop_token) {
            std::lock_guard lock(mutex);
            result = toBGR8(rgba);
        });
    EXPECT_TRUE(RenderState::instance().waitUntilIdle(std::chrono::seconds(120)));
    std::lock_guard lock(mutex);
    return result;
}

double largestDifference(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return 1e9;
    return cv::norm(a, b, cv::NORM_INF);
}

double meanLevel(const cv::Mat& bgr) {
    const cv::Scalar m = cv::mean(bgr);
    return (m[0] + m[1] + m[2]) / 3.0;
}

bool waitFor(const std::function<bool()>& done, int ms = 120000) { return QTest::qWaitFor(done, ms); }

bool rendersEnd() { return RenderState::instance().waitUntilIdle(std::chrono::seconds(120)); }

// A shown list whose one cell sits below the fold, out of view until scrolled to; the list owns the cell.
std::unique_ptr<QScrollArea> belowTheFold(QWidget* cell) {
    auto list = std::make_unique<QScrollArea>();
    list->resize(120, 100);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* spacer = new QWidget;
    spacer->setFixedSize(cell->width(), 1000);
    layout->addWidget(spacer);
    layout->addWidget(cell);
    list->setWidget(content);
    list->show();
    return list;
}

// The session as every test finds it, with a shown main window registered: its screen gives the
// pixel size of the renders.
class RenderedImage : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        window_ = std::make_unique<QWidget>();
        window_->show();
        UIStateStore::instance().mainWindow = window_.get();
        refreshScreenNames();
        ASSERT_EQ(UIStateStore::instance().devicePixelRatio(), 1.0f);
    }
    void TearDown() override {
        EXPECT_TRUE(rendersEnd());
        QTest::qWait(20); // posted deliveries of ended renders
        RenderState::instance().clearInputImage();
        UIStateStore::instance().mainWindow = nullptr;
        window_.reset();
        SessionTest::TearDown();
    }

private:
    std::unique_ptr<QWidget> window_;
};

// A preset the application's presets manager knows, saved into the private data home.
std::string savedPreset(const std::string& caption) {
    PresetEntry preset;
    preset.caption = caption;
    preset.kind = PresetsManager::userKind;
    preset.state = brighter();
    EXPECT_TRUE(PresetsManager::instance().savePreset(preset));
    return PresetsManager::instance().allPresets().entries().back()->path;
}

} // namespace

// A State alone or an input alone never renders; with both, scheduleRender renders once, 200 ms
// after its last call however many calls came before.
TEST_F(RenderedImage, RendersOnceBothAreGivenAPauseAfterTheLastSchedule) {
    const cv::Mat input = rampInput(96, 72);
    const struct {
        const char* name;
        bool state;
        bool input;
        int schedules;
        int renders;
    } cases[] = {
        {"state alone", true, false, 1, 0},
        {"input alone", false, true, 1, 0},
        {"both, one call", true, true, 1, 1},
        {"both, three calls 100 ms apart", true, true, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRendered image(cell(64, 48));
        QSignalSpy ready(&image, &DeferredImage::ready);
        image.show();
        if (c.state) image.setState(brighter());
        if (c.input) image.setInput(input);
        Clock::time_point last;
        for (int i = 0; i < c.schedules; ++i) {
            if (i > 0) QTest::qWait(100);
            last = Clock::now();
            image.scheduleRender();
        }
        if (c.renders > 0) {
            ASSERT_TRUE(waitFor([&] { return ready.count() > 0; }));
            EXPECT_GE(Clock::now() - last, std::chrono::milliseconds(195));
            EXPECT_EQ(image.sourceImage().size(), cv::Size(64, 48)) << "the input at the widget's pixel size";
        }
        QTest::qWait(500);
        ASSERT_TRUE(rendersEnd());
        QTest::qWait(50);
        EXPECT_EQ(ready.count(), c.renders);
        EXPECT_EQ(image.statusText(), c.renders > 0 ? "" : "Loading");
    }
}

// The shown picture is the render as the render state makes it, transformed once into the
// display's profile; and a State other than the defaults visibly changes it.
TEST_F(RenderedImage, APictureIsTheRenderTransformedOnceForTheDisplay) {
    const cv::Mat input = rampInput(64, 48);
    const cv::Mat plain = renderedDirectly(input, State::defaults());
    const cv::Mat bright = renderedDirectly(input, brighter());
    ASSERT_EQ(plain.size(), input.size());
    EXPECT_LE(largestDifference(plain, renderedDirectly(input, State::defaults())), 0.0) << "renders repeat";
    EXPECT_GT(meanLevel(bright) - meanLevel(plain), 2.0);

    const IccProfileHandle display = wideDisplayProfile();
    ASSERT_NE(display, nullptr);
    DeferredImage::setDisplayProfileOverride(display);
    TestRendered image(cell(64, 48));
    QSignalSpy ready(&image, &DeferredImage::ready);
    image.show();
    image.setState(brighter());
    image.setInput(input);
    image.scheduleRender();
    ASSERT_TRUE(waitFor([&] { return ready.count() > 0; }));
    DeferredImage::setDisplayProfileOverride(nullptr);

    EXPECT_LE(largestDifference(image.sourceImage(), bright), 1.0) << "handed over as rendered";
    cv::Mat expected;
    ASSERT_TRUE(iccTransformLinear(bright, IccManager::instance().defaultProfile(), expected, display));
    ASSERT_GT(largestDifference(expected, bright), 3.0) << "the display profile must differ visibly";
    const QImage shot = image.shown();
    int worst = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const QColor c(shot.pixel(x, y));
            const cv::Vec3b e = expected.at<cv::Vec3b>(y, x);
            worst = std::max({worst, std::abs(c.blue() - e[0]), std::abs(c.green() - e[1]), std::abs(c.red() - e[2])});
        }
    EXPECT_LE(worst, 1);
}

// A new State while a render runs: that render's picture never shows and a new one follows; reset
// shows the placeholder at once and drops the render in flight.
TEST_F(RenderedImage, AStaleRenderIsDroppedAndResetShowsThePlaceholder) {
    const cv::Mat input = rampInput(64, 48);
    const cv::Mat bright = renderedDirectly(input, brighter());
    TestRendered image(cell(64, 48));
    std::vector<cv::Mat> shown;
    QObject::connect(&image, &DeferredImage::ready, [&] { shown.push_back(image.sourceImage()); });
    image.show();
    image.setState(State::defaults());
    image.setInput(input);
    // Each render waits for the film turn the test holds, so it is still running when the next
    // step comes however fast the device is.
    auto turn = std::make_optional<launch_priority::BackgroundFilmTurn>();
    image.scheduleRender();
    ASSERT_TRUE(waitFor([] { return RenderState::instance().running() > 0; }));
    image.setState(brighter());
    image.scheduleRender();
    turn.reset();
    ASSERT_TRUE(waitFor([&] { return !shown.empty(); }));
    QTest::qWait(400);
    ASSERT_TRUE(rendersEnd());
    QTest::qWait(50);
    ASSERT_EQ(shown.size(), 1u) << "the render of the old State reached the widget";
    EXPECT_LE(largestDifference(shown[0], bright), 1.0);

    turn.emplace();
    image.scheduleRender();
    ASSERT_TRUE(waitFor([] { return RenderState::instance().running() > 0; }));
    image.reset();
    turn.reset();
    EXPECT_EQ(image.statusText(), "Loading");
    EXPECT_EQ(shown.size(), 2u) << "ready at once";
    ASSERT_TRUE(rendersEnd());
    QTest::qWait(400);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(image.statusText(), "Loading");
}

// A widget that is not shown still renders; one scrolled out of its list does not until it is
// scrolled in; one destroyed while its render runs returns at once and receives nothing.
TEST_F(RenderedImage, ScrolledOutWaitsHiddenRendersDestroyedReceivesNothing) {
    const cv::Mat input = rampInput(64, 48);
    {
        TestRendered hidden(cell(64, 48));
        QSignalSpy ready(&hidden, &DeferredImage::ready);
        hidden.setState(brighter());
        hidden.setInput(input);
        hidden.scheduleRender();
        EXPECT_TRUE(waitFor([&] { return ready.count() > 0; }));
    }
    {
        auto* image = new TestRendered(cell(64, 48));
        const std::unique_ptr<QScrollArea> list = belowTheFold(image);
        QSignalSpy ready(image, &DeferredImage::ready);
        image->setState(brighter());
        image->setInput(input);
        image->scheduleRender();
        QTest::qWait(600);
        EXPECT_EQ(ready.count(), 0) << "rendered while scrolled out";
        list->ensureWidgetVisible(image);
        EXPECT_TRUE(waitFor([&] { return ready.count() > 0; }));
    }
    int delivered = 0;
    {
        auto image = std::make_unique<TestRendered>(cell(64, 48));
        QObject::connect(image.get(), &DeferredImage::ready, [&] { ++delivered; });
        image->show();
        image->setState(brighter());
        image->setInput(input);
        image->scheduleRender();
        ASSERT_TRUE(waitFor([] { return RenderState::instance().running() > 0; }));
        image.reset();
    }
    ASSERT_TRUE(rendersEnd());
    QTest::qWait(100);
    EXPECT_EQ(delivered, 0);
}

// Preset thumbnails wait for a current document with its render input, then start by themselves;
// one below the fold of its list waits until it is scrolled into view; a preset deleted meanwhile is
// reported and leaves the placeholder.
TEST_F(RenderedImage, PresetThumbnailsStartWithADocumentAndReportADeletedPreset) {
    const std::string kept = savedPreset("deferred kept");
    const std::string gone = savedPreset("deferred gone");
    const auto thumbnail = DeferredImage_Rendered_Preset::create(kept, cell(80, 60));
    QSignalSpy ready(thumbnail.get(), &DeferredImage::ready);
    thumbnail->show();
    // Even with the render input there, nothing renders without a current document.
    RenderState::instance().setInputImage(rampInput(200, 150));
    QTest::qWait(400);
    EXPECT_EQ(ready.count(), 0);
    EXPECT_EQ(RenderState::instance().running(), 0);
    RenderState::instance().clearInputImage();

    session().openImages({writeTestJpeg(folder(), "preset.jpg", 320, 200)}, "");
    ASSERT_TRUE(waitFor([&] { return ready.count() > 0; })) << "never started by itself";
    EXPECT_EQ(thumbnail->statusText(), "");
    EXPECT_EQ(thumbnail->sourceImage().size(), cv::Size(80, 60));

    {
        // Below the fold of its list: it renders once scrolled into view, not before.
        const auto below = DeferredImage_Rendered_Preset::create(kept, cell(80, 60));
        const std::unique_ptr<QScrollArea> list = belowTheFold(below.get());
        QSignalSpy belowReady(below.get(), &DeferredImage::ready);
        QTest::qWait(400);
        EXPECT_EQ(belowReady.count(), 0) << "rendered while scrolled out";
        list->ensureWidgetVisible(below.get());
        EXPECT_TRUE(waitFor([&] { return belowReady.count() > 0; })) << "never rendered once scrolled in";
        below->setParent(nullptr); // the shared pointer owns it
    }

    ASSERT_EQ(PresetsManager::instance().deletePreset(gone), PresetsManager::deleted);
    ConsoleCapture console;
    const auto orphan = DeferredImage_Rendered_Preset::create(gone, cell(80, 60));
    QSignalSpy orphanReady(orphan.get(), &DeferredImage::ready);
    orphan->show();
    ASSERT_TRUE(waitFor([&] { return console.text().find("Preset not found") != std::string::npos; }, 10000));
    QTest::qWait(300);
    const std::string out = console.text();
    EXPECT_NE(out.find("*ERROR* [Thumbuilder] Preset not found " + gone), std::string::npos) << out;
    EXPECT_EQ(orphanReady.count(), 0);
    EXPECT_EQ(orphan->statusText(), "Loading");
}

// Rendered again and again (a document switch refreshes every preset thumbnail) where the ratio the
// session knows differs from the widget's own (no main window yet: 2), a thumbnail keeps its size:
// it is rendered at its own pixels, never at twice the last picture's.
TEST_F(RenderedImage, AThumbnailRenderedAgainKeepsItsSizeWhateverTheMainWindowsRatio) {
    const std::string preset = savedPreset("deferred steady");
    session().openImages({writeTestJpeg(folder(), "steady.jpg", 320, 200)}, "");
    QWidget* const window = UIStateStore::instance().mainWindow;
    UIStateStore::instance().mainWindow = nullptr;
    ASSERT_NE(UIStateStore::instance().devicePixelRatio(), 1.0f);
    const auto thumbnail = DeferredImage_Rendered_Preset::create(preset, cell(80, 60));
    QSignalSpy ready(thumbnail.get(), &DeferredImage::ready);
    thumbnail->show();
    for (int render = 1; render <= 3; ++render) {
        SCOPED_TRACE(render);
        if (render > 1) thumbnail->refresh();
        ASSERT_TRUE(waitFor([&] { return ready.count() >= render; }));
        ASSERT_TRUE(rendersEnd());
        EXPECT_EQ(thumbnail->sourceImage().size(), cv::Size(80, 60));
        EXPECT_EQ(thumbnail->size(), QSize(80, 60));
    }
    UIStateStore::instance().mainWindow = window;
}
