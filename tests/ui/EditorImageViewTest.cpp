// The editor image view over the real editing session and real renderers on the OpenCL device:
// wheel, keys, drag and double click as QTest sends them, the requests it makes of the renderer
// (watched through the view's viewport observer), the two painting tiers, the wait cursor, and
// pictures of a released renderer that must never show on the next document.
#include "app/UIStateStore.h"
#include "imaging/DisplayScreens.h"
#include "ui/views/EditorImageView.h"

#include "../session/SessionTestSupport.h"
#include "support/ConsoleCapture.h"

#include <QApplication>
#include <QGestureEvent>
#include <QPinchGesture>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

using namespace lumivant;
using namespace lumivant::test;
using Clock = std::chrono::steady_clock;

namespace {

// A picture of two flat halves, `top` above `bottom` (BGR), written as a JPEG.
std::string writeHalvesJpeg(const std::filesystem::path& folder, const std::string& name, int width, int height,
                            cv::Vec3b top, cv::Vec3b bottom) {
    cv::Mat image(height, width, CV_8UC3, cv::Scalar(bottom[0], bottom[1], bottom[2]));
    image.rowRange(0, height / 2).setTo(cv::Scalar(top[0], top[1], top[2]));
    const std::string path = (folder / name).string();
    EXPECT_TRUE(cv::imwrite(path, image));
    return path;
}

// The largest channel difference of two pictures of the same size.
int largestPixelDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return worst;
}

const cv::Vec3b kRed(0, 0, 230);
const cv::Vec3b kBlue(230, 0, 0);
const cv::Vec3b kGreen(0, 200, 0);

struct SentViewport {
    Viewport viewport;
    Clock::time_point at;
};

class ViewTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        UIState& state = UIStateStore::instance().state();
        state.editor.view = ViewOptions{};
        view = std::make_unique<EditorImageView>();
        view->resize(600, 400);
        view->show();
        // The renderer's pictures carry the main window's pixel ratio: the view's, as in the editor.
        UIStateStore::instance().mainWindow = view.get();
        refreshScreenNames();
        view->setViewportObserver([this](const Viewport& v) { sent.push_back({v, Clock::now()}); });
        subscriptions_ += UIStateStore::instance().uiStateSubject().subscribe([this](const UIState& s) {
            if (s.editor.zoomChanged) zoomPublications.push_back(s.editor.view.zoomMode);
        });
    }
    void TearDown() override {
        UIStateStore::instance().mainWindow = nullptr;
        SessionTest::TearDown();
        view.reset();
    }

    // Opens the images and waits until the view shows the first one's exact pictures.
    void openAndSettle(const std::vector<std::string>& paths) {
        session().openImages(paths, "");
        waitForPictures();
    }
    void waitForPictures() {
        ASSERT_TRUE(pumpUntil([this] {
            const Document* document = session().currentDocument();
            return document != nullptr && document->renderer->isIdle() && !view->imageSize().isEmpty() &&
                   !view->fullSourceImage().isNull() && !view->fullProcessedImage().isNull() &&
                   !view->viewportSourceImage().isNull() && !view->viewportProcessedImage().isNull();
        })) << "the view never got its pictures";
        QCoreApplication::processEvents();
    }

    void wheel(QPoint at, QPoint angle, bool* accepted = nullptr) {
        QWheelEvent event(QPointF(at), QPointF(view->mapToGlobal(at)), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &event);
        if (accepted != nullptr) *accepted = event.isAccepted();
    }

    // The point of the logical image under a widget point.
    QPointF imagePointAt(QPointF widgetPoint) const { return (widgetPoint - view->offset()) / view->scale(); }

    std::unique_ptr<EditorImageView> view;
    std::vector<SentViewport> sent;
    std::vector<int> zoomPublications; // the zoom mode of every publication the view marked as its own
};

// --- Zoom by wheel and keys, without a document ----------------------------------------------

TEST_F(ViewTest, WheelStepsZoomByATenthAboutThePointerAndSmallOrSidewaysStepsPassOn) {
    struct Case {
        QPoint angle;
        bool handled;
        double factor;
    };
    const std::vector<Case> cases = {
        {{0, 120}, true, 1.1},           {{0, -120}, true, 0.9090909090909091}, {{0, 7}, true, 1.1},
        {{0, -7}, true, 0.9090909090909091}, {{0, 6}, false, 1.0},           {{0, -6}, false, 1.0},
        {{3, 120}, false, 1.0},          {{-1, -120}, false, 1.0},              {{120, 0}, false, 1.0},
    };
    const QPoint at(150, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle.x() << "," << c.angle.y());
        const double before = view->scale();
        const QPointF under = imagePointAt(at);
        bool accepted = false;
        wheel(at, c.angle, &accepted);
        EXPECT_EQ(accepted, c.handled);
        EXPECT_NEAR(view->scale() / before, c.factor, 1e-12);
        const QPointF after = imagePointAt(at);
        EXPECT_NEAR(after.x(), under.x(), 1e-9);
        EXPECT_NEAR(after.y(), under.y(), 1e-9);
    }
}

TEST_F(ViewTest, ZoomStopsAtATenthAndAtTenAndAZoomThatChangesNothingPublishesNothing) {
    for (int i = 0; i < 60; ++i) wheel({10, 10}, {0, 120});
    EXPECT_DOUBLE_EQ(view->scale(), 10.0);
    for (int i = 0; i < 80; ++i) wheel({10, 10}, {0, -120});
    EXPECT_DOUBLE_EQ(view->scale(), 0.1);
    // Custom zoom is published once, when the mode first becomes 3.
    EXPECT_EQ(zoomPublications, std::vector<int>({3}));
    EXPECT_EQ(UIStateStore::instance().state().editor.view.zoomMode, 3);
    EXPECT_EQ(view->zoomMode(), 3);

    // Keys: + and = by 1.25, - and _ by 0.8, about the centre.
    const double before = view->scale();
    QTest::keyClick(view.get(), Qt::Key_Plus);
    QTest::keyClick(view.get(), Qt::Key_Equal);
    EXPECT_NEAR(view->scale(), before * 1.25 * 1.25, 1e-12);
    QTest::keyClick(view.get(), Qt::Key_Minus);
    EXPECT_NEAR(view->scale(), before * 1.25, 1e-12);
}

// --- With a document ---------------------------------------------------------------------------

TEST_F(ViewTest, ANewDocumentShowsTheWaitCursorUntilItsSourceIsPreparedAlsoWhenTheLoadFails) {
    const std::string corrupt = (folder() / "corrupt.jpg").string();
    std::ofstream(corrupt) << "\xff\xd8\xff\xe0 this is no JPEG";
    const std::string good = writeHalvesJpeg(folder(), "good.jpg", 240, 160, kRed, kBlue);
    // Each load held before its preparation while the cursor is looked at.
    for (const auto& [path, held] : {std::pair{good, kPrepareStep}, std::pair{corrupt, kCropStep}}) {
        SCOPED_TRACE(path);
        Gate& gate = probe->hold(held);
        session().openImages({path}, "");
        QCoreApplication::processEvents(); // the queued busy call
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        gate.open();
        EXPECT_TRUE(pumpUntil([this] { return !view->isBusy(); }, std::chrono::seconds(120)));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the override stack is left as it was";
        settle();
        session().clearDocuments();
    }
}

TEST_F(ViewTest, FirstPreparedSourceFitsAndAsksForTheWholeImage) {
    const std::string path = writeHalvesJpeg(folder(), "wide.jpg", 300, 100, kRed, kBlue);
    openAndSettle({path});
    // 600 x 400 over 300 x 100: the width decides.
    EXPECT_DOUBLE_EQ(view->scale(), 2.0);
    EXPECT_DOUBLE_EQ(view->fitScale(), 2.0);
    EXPECT_TRUE(view->fitMode());
    EXPECT_EQ(view->offset(), QPointF(0, 100));
    ASSERT_FALSE(sent.empty());
    const Viewport& first = sent.front().viewport;
    EXPECT_EQ(first.imageSize, (Viewport::Size{300, 100}));
    EXPECT_EQ(first.pixelRect, (Viewport::Rect{0, 0, 300, 100}));
    EXPECT_EQ(first.normalizedRect, (Viewport::RectF{0, 0, 1, 1}));
    EXPECT_EQ(first.displaySize, (Viewport::Size{600, 200}));
    EXPECT_EQ(first.scale, 2.0f);
    EXPECT_EQ(first.generation, 0u);
}

TEST_F(ViewTest, ABurstOfWheelStepsSendsOneViewportHalfASecondAfterTheLastOnlyOnceFullFramesExist) {
    const std::string path = writeHalvesJpeg(folder(), "burst.jpg", 320, 240, kRed, kBlue);
    openAndSettle({path});
    sent.clear();
    Clock::time_point last;
    for (int i = 0; i < 5; ++i) {
        wheel({300, 200}, {0, 120});
        last = Clock::now();
        pumpFor(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(sent.empty()) << "nothing before the timer";
    EXPECT_TRUE(view->paintsInteractiveTier());
    ASSERT_TRUE(pumpUntil([this] { return !sent.empty(); }, std::chrono::seconds(5)));
    pumpFor(std::chrono::milliseconds(700));
    ASSERT_EQ(sent.size(), 1u);
    const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(sent[0].at - last).count();
    EXPECT_GE(delay, 500 - 20) << "the view asks 500 ms after the last change";
    EXPECT_NEAR(sent[0].viewport.scale, view->scale(), 1e-6);

    // A drag asks once, at its release; the timer its moves started asks nothing more.
    sent.clear();
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, {300, 200});
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(view.get(), {300 + 7 * i, 200 + 3 * i});
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, {370, 230});
    EXPECT_EQ(sent.size(), 1u);
    pumpFor(std::chrono::milliseconds(500 + 200)); // past the 500 ms render delay
    EXPECT_EQ(sent.size(), 1u) << "one Viewport per gesture";

    // A view that has not seen the full frames schedules nothing: only the prepared source's
    // own request goes out.
    EditorImageView fresh;
    fresh.resize(400, 300);
    fresh.show();
    std::vector<Viewport> freshSent;
    fresh.setViewportObserver([&](const Viewport& v) { freshSent.push_back(v); });
    session().sourcePreparedSubject().onNext(session().currentIndex());
    ASSERT_TRUE(pumpUntil([&] { return !fresh.imageSize().isEmpty(); }));
    EXPECT_EQ(freshSent.size(), 1u);
    ASSERT_TRUE(fresh.fullSourceImage().isNull());
    for (int i = 0; i < 5; ++i) {
        QWheelEvent event(QPointF(100, 100), QPointF(fresh.mapToGlobal(QPoint(100, 100))), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&fresh, &event);
    }
    pumpFor(std::chrono::milliseconds(900));
    EXPECT_EQ(freshSent.size(), 1u) << "no render scheduled while a full-frame picture is missing";
    settle();
}

// What the view received of a pinch: each gesture event's state and accumulated scale.
struct PinchRecorder : QObject {
    struct Step {
        Qt::GestureState state;
        double totalScaleFactor;
    };
    std::vector<Step> steps;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Gesture) {
            if (auto* pinch = static_cast<QPinchGesture*>(static_cast<QGestureEvent*>(event)->gesture(Qt::PinchGesture)))
                steps.push_back({pinch->state(), pinch->totalScaleFactor()});
        }
        return false;
    }
};

// Two fingers on a touch screen, recognised by Qt as a pinch about their midpoint.
TEST_F(ViewTest, APinchLeavesFitZoomsAboutItsCentreByTheDampedScaleAndAsksOnceAfterIt) {
    const std::string path = writeHalvesJpeg(folder(), "pinch.jpg", 1200, 800, kRed, kBlue);
    openAndSettle({path});
    ASSERT_TRUE(view->fitMode());
    sent.clear();
    zoomPublications.clear();
    PinchRecorder recorder;
    view->installEventFilter(&recorder);
    QPointingDevice* touchScreen = QTest::createTouchDevice();
    // The view takes no touch events itself, so Qt would also turn the first finger into a mouse
    // drag; only the gesture is looked at here.
    QCoreApplication::setAttribute(Qt::AA_SynthesizeMouseForUnhandledTouchEvents, false);

    const QPoint centre(300, 200);
    const QPointF under = imagePointAt(centre);
    const double fitted = view->scale();
    // The fingers start 100 px apart and spread to 300 px in five moves.
    QTest::touchEvent(view.get(), touchScreen).press(0, centre - QPoint(50, 0)).press(1, centre + QPoint(50, 0));
    for (int spread : {70, 90, 110, 130, 150})
        QTest::touchEvent(view.get(), touchScreen).move(0, centre - QPoint(spread, 0)).move(1, centre + QPoint(spread, 0));
    QTest::touchEvent(view.get(), touchScreen).release(0, centre - QPoint(150, 0)).release(1, centre + QPoint(150, 0));
    const auto released = Clock::now();
    view->removeEventFilter(&recorder);
    QCoreApplication::setAttribute(Qt::AA_SynthesizeMouseForUnhandledTouchEvents, true);

    ASSERT_GE(recorder.steps.size(), 3u) << "Qt recognised no pinch";
    EXPECT_EQ(recorder.steps.front().state, Qt::GestureStarted);
    EXPECT_FALSE(view->fitMode());
    EXPECT_GT(recorder.steps.back().totalScaleFactor, 2.0) << "300 px apart from 100";
    // Each update and the finish zoom by (total - 1) x 0.05 + 1: the scale keeps growing while
    // the fingers stay apart.
    double expected = fitted;
    for (const auto& step : recorder.steps)
        if (step.state == Qt::GestureUpdated || step.state == Qt::GestureFinished)
            expected *= (step.totalScaleFactor - 1.0) * 0.05 + 1.0;
    EXPECT_GT(expected, fitted * 1.1);
    EXPECT_NEAR(view->scale(), expected, 1e-9 * expected);
    const QPointF after = imagePointAt(centre);
    EXPECT_NEAR(after.x(), under.x(), 1e-6);
    EXPECT_NEAR(after.y(), under.y(), 1e-6);
    EXPECT_EQ(zoomPublications, std::vector<int>({3}));

    EXPECT_TRUE(sent.empty()) << "nothing before the timer";
    ASSERT_TRUE(pumpUntil([this] { return !sent.empty(); }, std::chrono::seconds(5)));
    pumpFor(std::chrono::milliseconds(500 + 200)); // past the 500 ms render delay
    ASSERT_EQ(sent.size(), 1u) << "one Viewport per gesture";
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(sent[0].at - released).count(),
              500 - 20);
    EXPECT_NEAR(sent[0].viewport.scale, view->scale(), 1e-6);
    settle();
}

TEST_F(ViewTest, DoubleClickTogglesActualSizeAboutThePointerAndFitPublishingTheModeAndKeyZeroRefits) {
    const std::string path = writeHalvesJpeg(folder(), "double.jpg", 1200, 800, kRed, kBlue);
    openAndSettle({path});
    ASSERT_DOUBLE_EQ(view->scale(), view->fitScale());
    const QPoint at(200, 150);
    const QPointF under = imagePointAt(at);
    sent.clear();

    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_DOUBLE_EQ(view->scale(), 1.0);
    EXPECT_FALSE(view->fitMode());
    EXPECT_NEAR(imagePointAt(at).x(), under.x(), 1e-9);
    EXPECT_NEAR(imagePointAt(at).y(), under.y(), 1e-9);
    EXPECT_EQ(zoomPublications, std::vector<int>({2}));
    EXPECT_EQ(view->zoomMode(), 2);
    ASSERT_FALSE(sent.empty()) << "actual size asks at once";
    EXPECT_EQ(sent.back().viewport.scale, 1.0f);
    EXPECT_EQ(sent.back().viewport.displaySize, (Viewport::Size{600, 400}));

    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_DOUBLE_EQ(view->scale(), 0.5);
    EXPECT_TRUE(view->fitMode());
    EXPECT_EQ(zoomPublications, std::vector<int>({2, 1}));

    // A wheel step makes the zoom custom; key 0 fits again and leaves the mode alone.
    wheel({10, 10}, {0, 120});
    EXPECT_EQ(zoomPublications, std::vector<int>({2, 1, 3}));
    sent.clear();
    QTest::keyClick(view.get(), Qt::Key_0);
    EXPECT_DOUBLE_EQ(view->scale(), 0.5);
    EXPECT_EQ(view->offset(), QPointF(0, 0));
    EXPECT_EQ(zoomPublications.size(), 3u);
    EXPECT_EQ(UIStateStore::instance().state().editor.view.zoomMode, 3);
    EXPECT_EQ(sent.size(), 1u);

    // The toolbar's zoom modes from outside: 2 keeps the top-left corner, 1 fits.
    UIStateStore::instance().state().editor.view.zoomMode = 2;
    UIStateStore::instance().publish();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(view->scale(), 1.0);
    EXPECT_EQ(view->offset(), QPointF(0, 0));
    UIStateStore::instance().state().editor.view.zoomMode = 1;
    UIStateStore::instance().publish();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(view->scale(), 0.5);
    settle();
}

// Another document is shown fitted whatever the zoom was, and the mode says so (the toolbar's fit
// switch lit): from actual size and from a custom zoom.
TEST_F(ViewTest, ADocumentSwitchShowsTheOtherFittedAndPublishesFit) {
    const std::string first = writeHalvesJpeg(folder(), "first.jpg", 1200, 800, kRed, kBlue);
    const std::string second = writeHalvesJpeg(folder(), "second.jpg", 1200, 800, kGreen, kBlue);
    openAndSettle({first, second});
    int shown = 0;
    for (const bool custom : {false, true}) {
        SCOPED_TRACE(custom ? "custom zoom" : "actual size");
        QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
        if (custom) wheel({10, 10}, {0, 120});
        ASSERT_EQ(UIStateStore::instance().state().editor.view.zoomMode, custom ? 3 : 2);
        shown = 1 - shown;
        session().switchDocument(shown);
        waitForPictures();
        EXPECT_TRUE(view->fitMode());
        EXPECT_DOUBLE_EQ(view->scale(), view->fitScale());
        EXPECT_EQ(UIStateStore::instance().state().editor.view.zoomMode, 1);
        EXPECT_EQ(view->zoomMode(), 1);
    }
    settle();
}

TEST_F(ViewTest, PanningOutOfViewAsksForNothingAndNoGestureEverAsksOutsideTheImage) {
    const std::string path = writeHalvesJpeg(folder(), "pan.jpg", 640, 480, kRed, kBlue);
    openAndSettle({path});
    sent.clear();
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, {300, 200});
    QTest::mouseMove(view.get(), {590, 390});
    QTest::mouseMove(view.get(), {-900, -700});
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, {-900, -700});
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().viewport.pixelRect, Viewport::Rect{});
    EXPECT_EQ(sent.back().viewport.displaySize, Viewport::Size{});

    // Zooms, pans and resizes, with slivers of the image at the edges.
    ConsoleCapture console;
    const std::vector<QPoint> drags = {{1190, 897}, {-3, 1}, {40, -13}, {-611, 0}, {0, -455}, {1, 1}};
    for (int round = 0; round < 3; ++round) {
        for (const QPoint& drag : drags) {
            for (int i = 0; i < 4 + round * 3; ++i) wheel({17 + 90 * round, 233}, {0, round == 1 ? -120 : 120});
            QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, {100, 100});
            QTest::mouseMove(view.get(), QPoint(100, 100) + drag);
            QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100) + drag);
            view->resize(600 - 37 * round, 400 + 29 * round);
            QCoreApplication::processEvents();
        }
        QTest::keyClick(view.get(), Qt::Key_0);
    }
    settle();
    pumpFor(std::chrono::milliseconds(600));
    settle();
    EXPECT_EQ(console.text().find("Viewport pixelRect out of bounds"), std::string::npos) << console.text();
    for (const SentViewport& s : sent) {
        const Viewport& v = s.viewport;
        if (v.displaySize.width <= 0 || v.displaySize.height <= 0) continue; // ignored by the renderer
        EXPECT_GT(v.pixelRect.width, 0);
        EXPECT_LE(v.pixelRect.x + v.pixelRect.width, v.imageSize.width);
        EXPECT_LE(v.pixelRect.y + v.pixelRect.height, v.imageSize.height);
    }
}

// The exact tier shows the viewport pictures, the one the preview switches choose; a viewport
// picture older than the last one taken is dropped, one of the same generation taken.
TEST_F(ViewTest, AfterAnEditTheExactPicturesFollowThePreviewSwitchesAndOlderViewportPicturesAreDropped) {
    const std::string path = writeHalvesJpeg(folder(), "switch.jpg", 300, 200, kRed, kBlue);
    openAndSettle({path});
    EXPECT_FALSE(view->paintsInteractiveTier()) << "the pictures of the fit's own request show one to one";
    State film = State::defaults();
    film.film.enabled = true;
    session().setState(film, true, true);
    settle();
    pumpFor(std::chrono::milliseconds(100));
    ASSERT_FALSE(view->paintsInteractiveTier());

    const QPoint probePoint(300, 100); // in the red half, 2x: image (150, 50)
    const QPoint inViewport = probePoint - view->offset().toPoint();
    const QRgb source = view->viewportSourceImage().pixel(inViewport);
    const QRgb processed = view->viewportProcessedImage().pixel(inViewport);
    ASSERT_NE(source, processed) << "the film process changes the picture";
    struct Case {
        bool preview, original;
        QRgb shown;
    };
    UIState& state = UIStateStore::instance().state();
    for (const Case& c : {Case{true, false, processed}, Case{false, false, source}, Case{true, true, source},
                          Case{false, true, source}}) {
        SCOPED_TRACE(testing::Message() << "preview " << c.preview << " original " << c.original);
        state.editor.view.preview = c.preview;
        state.editor.view.previewOriginal = c.original;
        EXPECT_EQ(view->grab().toImage().pixel(probePoint), c.shown);
    }
    state.editor.view = ViewOptions{};

    // A second view sees the source picture of a new request while the film step is held: the
    // processed picture the renderer still holds is older and is dropped; the new one is taken.
    EditorImageView second;
    Gate& filmStep = probe->hold(kFilmViewportStep);
    QTest::keyClick(view.get(), Qt::Key_0); // the same geometry, asked again
    ASSERT_TRUE(pumpUntil([&] { return !second.viewportSourceImage().isNull(); }, std::chrono::seconds(60)));
    session().viewportProcessedSubject().onNext(session().currentIndex());
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(second.viewportProcessedImage().isNull()) << "the picture of the older request";
    filmStep.open();
    ASSERT_TRUE(pumpUntil([&] { return !second.viewportProcessedImage().isNull(); }, std::chrono::seconds(60)));
    EXPECT_EQ(second.viewportProcessedImage().size(), second.viewportSourceImage().size());
    settle();
}

// Two job threads of the renderer may tell their pictures in either order: the view ranks what
// it holds as the renderer's slots do. A reduced picture (a drag's) of the State whose full-size
// picture is held is dropped, though it comes later; one of a newer State is taken, and the
// full-size picture of that State replaces it.
TEST_F(ViewTest, AReducedPictureOfTheHeldStateNeverReplacesItsFullSizeOne) {
    const std::string path = writeHalvesJpeg(folder(), "ranked.jpg", 300, 200, kRed, kBlue);
    openAndSettle({path});
    const Renderer::TaggedPicture held = session().currentDocument()->renderer->viewportProcessedPicture();
    ASSERT_FALSE(held.reduced);
    ASSERT_EQ(view->viewportProcessedImage(), held.image);
    const auto flat = [&](Qt::GlobalColor colour) {
        QImage image(held.image.size(), held.image.format());
        image.fill(colour);
        return image;
    };
    const QImage reducedSame = flat(Qt::green), reducedNewer = flat(Qt::yellow), fullNewer = flat(Qt::cyan);
    struct Offer {
        QImage image;
        std::uint64_t state;
        bool reduced;
        QImage shownAfter;
    };
    for (const Offer& offer : {Offer{reducedSame, held.state, true, held.image},
                               Offer{reducedNewer, held.state + 1, true, reducedNewer},
                               Offer{fullNewer, held.state + 1, false, fullNewer},
                               Offer{reducedSame, held.state + 1, true, fullNewer}}) {
        view->takeViewportPicture({offer.image, held.tag, offer.state, offer.reduced}, false);
        EXPECT_EQ(view->viewportProcessedImage(), offer.shownAfter)
            << "after a " << (offer.reduced ? "reduced" : "full-size") << " picture of State " << offer.state
            << " (held: " << held.state << ")";
    }
}

// The request a picture answers ranks before the State it was filmed with, in the view as in the
// renderer's slots: during a drag the run owed after it films the drag's viewport with the last
// State, while the job of a newer viewport (a zoom meanwhile) filmed the State before; the newer
// viewport's picture is the one to show, whichever comes last, and the older one's is dropped.
TEST_F(ViewTest, APictureOfANewerRequestIsTakenThoughFilmedWithAnOlderState) {
    const std::string path = writeHalvesJpeg(folder(), "requests.jpg", 300, 200, kRed, kBlue);
    openAndSettle({path});
    const Renderer::TaggedPicture held = session().currentDocument()->renderer->viewportProcessedPicture();
    ASSERT_EQ(view->viewportProcessedImage(), held.image);
    const auto flat = [&](Qt::GlobalColor colour) {
        QImage image(held.image.size(), held.image.format());
        image.fill(colour);
        return image;
    };
    const QImage olderRequest = flat(Qt::yellow), newerRequest = flat(Qt::cyan), olderAgain = flat(Qt::magenta);
    struct Offer {
        QImage image;
        std::uint64_t tag;
        std::uint64_t state;
        QImage shownAfter;
    };
    for (const Offer& offer : {Offer{olderRequest, held.tag, held.state + 2, olderRequest},
                               Offer{newerRequest, held.tag + 1, held.state + 1, newerRequest},
                               Offer{olderAgain, held.tag, held.state + 3, newerRequest}}) {
        view->takeViewportPicture({offer.image, offer.tag, offer.state, false}, false);
        EXPECT_EQ(view->viewportProcessedImage(), offer.shownAfter)
            << "after a picture of request " << offer.tag << " and State " << offer.state << " (held: request "
            << held.tag << ", State " << held.state << ")";
    }
}

// The session hands the renderer each change itself; the view's own request is for publications
// that carry none (the clipping switch). A change filmed twice would run two film runs of one
// State side by side at every move of a slider drag, and a crop that cuts the same image films
// nothing anew.
TEST_F(ViewTest, EachEditIsFilmedOnceTheClippingSwitchStillFilmsAgainAndACropOfTheSameCutNot) {
    const std::string path = writeHalvesJpeg(folder(), "once.jpg", 300, 200, kRed, kBlue);
    openAndSettle({path});
    struct Case {
        const char* edit;
        std::function<void()> apply;
        long films = 1;
    };
    const Case cases[] = {
        {"a film-state change",
         [] {
             State film = State::defaults();
             film.film.enabled = true;
             session().setState(film, true, true);
         }},
        {"the clipping switch",
         [] {
             bool& clipping = UIStateStore::instance().state().settings.clipping;
             clipping = !clipping;
             EditSettings edit = *session().editSettings();
             edit.skip_history = true;
             session().applyEditSettings(edit, true, true);
         }},
        // As the profile updater's end reloads the catalogue: the session hands the renderer the
        // State, and the view does not ask for it again.
        {"a refresh of the profile references", [] { session().refreshProfileReferences(); }},
        // As the crop tool fills in the image's own proportions once its size is known.
        {"a crop that cuts the same image",
         [] {
             CropSettings crop = session().editSettings()->crop;
             crop.proportion_x = 3.0f;
             crop.proportion_y = 2.0f;
             session().setCropSettings(crop, {.suppressRefresh = true, .record = false});
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        probe->clear();
        c.apply();
        settle();
        pumpFor(std::chrono::milliseconds(100));
        settle();
        const std::vector<StepId> steps = probe->steps();
        EXPECT_EQ(std::count(steps.begin(), steps.end(), kFilmViewportStep), c.films);
    }
    UIStateStore::instance().state().settings.clipping = false;
}

// Pictures read from the first document's renderer but not yet handed over when the view is reset
// never reach the second document, nor does anything the retired renderer finishes later.
TEST_F(ViewTest, SwitchingDocumentsWhileTheFirstRendersShowsNoPixelOfTheFirstOnTheSecond) {
    const std::string first = writeHalvesJpeg(folder(), "first.jpg", 400, 300, kRed, kRed);
    const std::string second = writeHalvesJpeg(folder(), "second.jpg", 400, 300, kGreen, kGreen);
    openAndSettle({first, second});
    const auto redPixels = [this] {
        const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                count += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            }
        }
        return count;
    };
    ASSERT_GT(redPixels(), 1000);

    // The first renderer busy with a slow step when the switch comes.
    Gate& slow = probe->hold({RenderSequenceId::viewport, 6});
    QTest::keyClick(view.get(), Qt::Key_0);
    // Its finished pictures announced in the same turn as the switch, then handed over after it.
    session().fullSourceSubject().onNext(0);
    session().fullProcessedSubject().onNext(0);
    session().viewportProcessedSubject().onNext(0);
    session().switchDocument(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->fullSourceImage().isNull());
    EXPECT_TRUE(view->fullProcessedImage().isNull());
    EXPECT_TRUE(view->viewportProcessedImage().isNull());
    EXPECT_EQ(redPixels(), 0);
    slow.open();
    waitForPictures();
    EXPECT_EQ(redPixels(), 0);
    EXPECT_EQ(view->imageSize(), QSize(400, 300));
}

// A source change prepares a new image. Until a picture of it exists the canvas keeps the frame
// it showed of the image before, pixel for pixel, instead of going blank: here the new image's
// whole frame and viewport are held back once the view knows of it (it asks for a viewport of it).
TEST_F(ViewTest, TheCanvasKeepsItsLastFrameUntilAPictureOfTheNewPreparedImageComes) {
    const std::string path = writeHalvesJpeg(folder(), "halves.jpg", 400, 300, kRed, kBlue);
    openAndSettle({path});
    const QImage before = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const std::uint64_t preparedBefore = session().currentDocument()->renderer->preparedStamp().number;
    ASSERT_NE(preparedBefore, 0u);

    Gate& frame = probe->hold({RenderSequenceId::fullFrame, 9});
    Gate& cut = probe->hold({RenderSequenceId::viewport, 5});
    sent.clear();
    session().setSourceSettings(SourceSettings{"Adobe RGB (1998)"}, true, false);
    ASSERT_TRUE(pumpUntil([&] {
        return std::any_of(sent.begin(), sent.end(),
                           [&](const SentViewport& s) { return s.viewport.prepared > preparedBefore; });
    })) << "the view never asked for a viewport of the new prepared image";
    QCoreApplication::processEvents();
    const QImage during = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(during, before) << "the canvas did not keep its last frame";

    frame.open();
    cut.open();
    waitForPictures();
}

// A panel shown or hidden beside the canvas while it holds its last frame: the frame stays
// centred in the view's new size, where the fitted picture lies, not at the corner.
TEST_F(ViewTest, AFrameHeldAcrossAResizeStaysCentred) {
    const std::string path = writeHalvesJpeg(folder(), "halves.jpg", 400, 300, kRed, kBlue);
    openAndSettle({path});
    const QImage before = view->grab().toImage().convertToFormat(QImage::Format_RGB32);

    Gate& frame = probe->hold({RenderSequenceId::fullFrame, 9});
    Gate& cut = probe->hold({RenderSequenceId::viewport, 5});
    const std::uint64_t preparedBefore = session().currentDocument()->renderer->preparedStamp().number;
    session().setSourceSettings(SourceSettings{"Adobe RGB (1998)"}, true, false);
    ASSERT_TRUE(pumpUntil([&] {
        return std::any_of(sent.begin(), sent.end(),
                           [&](const SentViewport& s) { return s.viewport.prepared > preparedBefore; });
    })) << "the view never heard of the new prepared image";
    for (const QSize size : {QSize(600, 520), QSize(720, 400), QSize(600, 300)}) {
        view->resize(size);
        QCoreApplication::processEvents();
        const QImage during = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint centred((size.width() - before.width()) / 2, (size.height() - before.height()) / 2);
        const QRect shared = QRect(centred, before.size()).intersected(during.rect());
        EXPECT_EQ(during.copy(shared), before.copy(shared.translated(-centred)))
            << "the held frame is not centred in a view of " << size.width() << " x " << size.height();
    }
    frame.open();
    cut.open();
    view->resize(600, 400);
    waitForPictures();
}

// A new prepared image shown by its exact pictures before its full frames came (a crop applied:
// the small viewport films sooner than the whole frame), then asked for again (the panel beside
// the canvas shown, a refit, the same image told twice): until the new request's pictures come,
// the canvas keeps what it showed. Painted empty in between, it flickers.
TEST_F(ViewTest, ANewRequestBeforeTheFullFramesCameKeepsTheExactPicturesFrame) {
    const std::string path = writeHalvesJpeg(folder(), "halves.jpg", 400, 300, kRed, kBlue);
    openAndSettle({path});
    // What one paint draws, over a colour the picture has none of: a grab keeps what an earlier
    // paint left where this one draws nothing, a screen shows the window's background there.
    const auto painted = [this] {
        QImage frame(view->size(), QImage::Format_RGB32);
        frame.fill(Qt::green);
        view->render(&frame);
        return frame;
    };
    const auto shows = [](const QImage& frame) {
        // The red and the blue half, as a picture of the image shows them.
        const QRgb top = frame.pixel(frame.width() / 2, frame.height() / 2 - 40);
        const QRgb bottom = frame.pixel(frame.width() / 2, frame.height() / 2 + 40);
        return qRed(top) > 150 && qBlue(top) < 80 && qBlue(bottom) > 150 && qRed(bottom) < 80;
    };
    const struct {
        const char* asked;
        std::function<void()> ask;
    } askedAgain[] = {
        {"by a refit", [this] { QTest::keyClick(view.get(), Qt::Key_0); }},
        {"by a resize", [this] { view->resize(640, 430); }},
    };
    for (const auto& row : askedAgain) {
        SCOPED_TRACE(row.asked);
        Gate& frame = probe->hold({RenderSequenceId::fullFrame, 9});
        frame.close();
        const std::uint64_t preparedBefore = session().currentDocument()->renderer->preparedStamp().number;
        session().setSourceSettings(SourceSettings{preparedBefore % 2 == 0 ? "Adobe RGB (1998)" : ""}, true, false);
        ASSERT_TRUE(pumpUntil([&] {
            return !sent.empty() && sent.back().viewport.prepared > preparedBefore && !view->paintsInteractiveTier();
        })) << "the exact pictures of the new prepared image never came";
        QCoreApplication::processEvents();
        const QImage before = painted();
        ASSERT_TRUE(shows(before));

        Gate& cut = probe->hold({RenderSequenceId::viewport, 5});
        cut.close();
        row.ask();
        QCoreApplication::processEvents();
        const QImage during = painted();
        EXPECT_TRUE(shows(during)) << "the canvas was painted without its picture until the new request's pictures came";
        // Where it was, or centred in the view's new size.
        const QPoint centred((during.width() - before.width()) / 2, (during.height() - before.height()) / 2);
        const QRect shared = QRect(centred, before.size()).intersected(during.rect());
        EXPECT_EQ(during.copy(shared), before.copy(shared.translated(-centred))) << "the picture held moved";
        cut.open();
        frame.open();
        view->resize(600, 400);
        waitForPictures();
    }
}

// Crop mode in and out, cropping switched: the view drops the pictures of a document that stays
// and asks for them again. Until they come, it keeps what it showed, also when the drop comes
// right after a picture was painted (two drops in a row when leaving crop mode applies the crop);
// nothing in between paints the canvas empty.
TEST_F(ViewTest, ADropOfTheCurrentDocumentsPicturesKeepsItsFrameUntilTheyComeAgain) {
    const std::string path = writeHalvesJpeg(folder(), "halves.jpg", 400, 300, kRed, kBlue);
    openAndSettle({path});
    const QImage before = view->grab().toImage().convertToFormat(QImage::Format_RGB32);

    for (int drops = 1; drops <= 2; ++drops) {
        for (int i = 0; i < drops; ++i) {
            UIStateStore::instance().state().editor.clearView = true;
            UIStateStore::instance().publish();
            EXPECT_EQ(view->grab().toImage().convertToFormat(QImage::Format_RGB32), before)
                << "drop " << i + 1 << " of " << drops << " left the canvas without its frame";
        }
        waitForPictures();
        const QImage after = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_LE(largestPixelDifference(after, before), 2) << "its pictures did not come again";
    }
}

} // namespace
