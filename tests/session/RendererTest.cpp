// The document renderer on the real OpenCL device, as start-up leaves the process, over files the
// tests write (a photo-like JPEG, a corrupt one, the Bayer DNG). A probe in the renderer's hooks
// records every step that starts and can hold chosen steps at a gate; a sink stands in for the
// editing session.
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "gpu/LaunchPriority.h"
#include "gpu/MemoryPool.h"
#include "gpu/TextureHolder.h"
#include "imaging/DisplayPicture.h"
#include "imaging/IccManager.h"
#include "imaging/DecodeBudget.h"
#include "imaging/ImageConversions.h"
#include "imaging/ImageRoadMemory.h"
#include "imaging/UniLoader.h"
#include "processor/RoadLook.h"
#include "profiles/CoreAssetsManager.h"
#include "session/DeviceManager.h"
#include "session/FilmedPreview.h"
#include "session/GestureStep.h"
#include "session/LumivantProcessor.h"
#include "session/Renderer.h"
#include "session/RendererListener.h"
#include "state/EditSettings.h"

#include "StartedSessionProcess.h"
#include "StepRecord.h"
#include "imaging/BayerDngFixture.h"
#include "support/ConsoleCapture.h"
#include "support/Gate.h"
#include "support/ThreadState.h"
#include "support/TestEnvironment.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

using namespace lumivant;
namespace fs = std::filesystem;

namespace {

const auto* const startedProcess =
    ::testing::AddGlobalTestEnvironment(new test::StartedSessionProcess("lumivant-renderer-test"));

using test::StepId;
constexpr StepId kLoad{RenderSequenceId::loader, 1}, kDecode{RenderSequenceId::loader, 2};
constexpr StepId kFullLoad{RenderSequenceId::loader2, 1}, kFullDecode{RenderSequenceId::loader2, 2};
constexpr StepId kCrop{RenderSequenceId::crop, 3}, kPrepare{RenderSequenceId::crop, 4};
constexpr StepId kCut{RenderSequenceId::viewport, 5}, kCutPicture{RenderSequenceId::viewport, 6};
constexpr StepId kFilmViewport{RenderSequenceId::viewport, 7}, kFilmViewportPicture{RenderSequenceId::viewport, 8};
constexpr StepId kFullPicture{RenderSequenceId::fullFrame, 9}, kFilmFull{RenderSequenceId::fullFrame, 10};

using test::Gate;
using test::StepRecord;

// A processor whose film filter fails to be made, or that tells what State it was given.
class ProbedProcessor : public LumivantProcessor {
public:
    ProbedProcessor(bool fail, std::function<void(const State&, std::uint64_t width)> seen,
                    std::function<void()> gone = {})
        : fail_(fail), seen_(std::move(seen)), gone_(std::move(gone)) {}
    ~ProbedProcessor() override {
        if (gone_) gone_();
    }

protected:
    std::shared_ptr<Filter> makeFilm(const void* queue, const State& state, std::shared_ptr<TextureHolder> source,
                                     std::shared_ptr<TextureHolder> destination, std::shared_ptr<ViewPortHolder> port,
                                     bool wait) override {
        if (seen_) seen_(state, destination ? destination->get_width() : 0);
        if (fail_) throw std::runtime_error("injected film failure");
        return LumivantProcessor::makeFilm(queue, state, std::move(source), std::move(destination), std::move(port),
                                           wait);
    }

private:
    bool fail_;
    std::function<void(const State&, std::uint64_t width)> seen_;
    std::function<void()> gone_;
};

// What the renderer's hooks see: every step that starts, in order; steps held at gates; the
// States the film steps hand to the film filter.
class Probe {
public:
    RendererHooks hooks() {
        RendererHooks hooks;
        hooks.stepStarting = [this](RenderSequenceId sequence, int step) { record_.started({sequence, step}); };
        hooks.makeProcessor = [this]() -> std::unique_ptr<LumivantProcessor> {
            return std::make_unique<ProbedProcessor>(failFilm, [this](const State& state, std::uint64_t width) {
                std::lock_guard lock(mutex_);
                filmStates_.push_back(state);
                filmWidths_.push_back(width);
                if (filmStarting) filmStarting(width);
                backgroundFilms_.push_back(launch_priority::is_background_thread());
            }, [this] {
                if (!launch_priority::is_background_thread()) return;
                if (launch_priority::superseded()) ++backgroundRunsGaveWay;
                ++backgroundRunsEnded;
            });
        };
        return hooks;
    }
    // Steps started since the last clear.
    std::vector<StepId> steps() { return record_.steps(); }
    std::set<StepId> stepSet() {
        const auto all = steps();
        return {all.begin(), all.end()};
    }
    int count(StepId step) {
        const auto all = steps();
        return static_cast<int>(std::count(all.begin(), all.end(), step));
    }
    std::vector<State> filmStates() {
        std::lock_guard lock(mutex_);
        return filmStates_;
    }
    // The output width of each film run.
    std::vector<std::uint64_t> filmWidths() {
        std::lock_guard lock(mutex_);
        return filmWidths_;
    }
    // For each film run: whether it ran as a background run (launch_priority).
    std::vector<bool> backgroundFilms() {
        std::lock_guard lock(mutex_);
        return backgroundFilms_;
    }
    void clear() {
        record_.clear();
        std::lock_guard lock(mutex_);
        filmStates_.clear();
        filmWidths_.clear();
        backgroundFilms_.clear();
    }
    // From now on the step waits at the gate (before it does its work).
    Gate& hold(StepId step) { return record_.hold(step); }
    bool failFilm = false; // set before the renderer is made
    // Called as each film run is made, with its output width (0: the whole frame), under the
    // probe's lock; set before the renderer is made.
    std::function<void(std::uint64_t width)> filmStarting;
    // Background film runs (the whole frame) whose processor is gone: ended or given way, and of
    // those the runs that gave way (their scope superseded).
    std::atomic<int> backgroundRunsEnded{0};
    std::atomic<int> backgroundRunsGaveWay{0};

private:
    StepRecord record_;
    std::mutex mutex_; // the film states
    std::vector<State> filmStates_;
    std::vector<std::uint64_t> filmWidths_; // of each film run's output
    std::vector<bool> backgroundFilms_;
};

// The editing session's stand-in: counts each call and lets a test look at the renderer then.
class Sink : public RendererListener {
public:
    struct Counts {
        int prepared = 0, viewportSource = 0, viewportProcessed = 0, fullSource = 0, fullProcessed = 0;
    };
    std::function<void(Renderer&)> onPrepared;        // after step 4, on its thread
    std::function<void(Renderer&)> onViewportPicture; // after steps 6 and 8
    std::function<void(Renderer&)> onFullProcessed;   // after step 10

    Counts counts() {
        std::lock_guard lock(mutex_);
        return counts_;
    }
    void waitFor(const std::function<bool(const Counts&)>& done) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(500), [&] { return done(counts_); });
    }

    void onSourcePrepared(Renderer& r) override {
        if (onPrepared) onPrepared(r);
        bump(&Counts::prepared);
    }
    void onViewportSourceReady(Renderer& r) override {
        if (onViewportPicture) onViewportPicture(r);
        bump(&Counts::viewportSource);
    }
    void onViewportProcessedReady(Renderer& r) override {
        if (onViewportPicture) onViewportPicture(r);
        bump(&Counts::viewportProcessed);
    }
    void onFullSourceReady(Renderer&) override { bump(&Counts::fullSource); }
    void onFullProcessedReady(Renderer& r) override {
        if (onFullProcessed) onFullProcessed(r);
        bump(&Counts::fullProcessed);
    }

private:
    void bump(int Counts::*field) {
        std::lock_guard lock(mutex_);
        ++(counts_.*field);
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    Counts counts_;
};

// Until no sequence runs. Read in the order work flows (every push goes to a later sequence),
// so the renderer is not caught between two sequences.
void waitIdle(const Renderer& renderer) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(500);
    while (!renderer.isIdle()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the renderer never became idle";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

const fs::path& fixtureDir() {
    static const fs::path dir = test::makeTempDir("lumivant-renderer");
    return dir;
}

// A photo-like picture: smooth colour ramps with a few hard edges and white highlights.
cv::Mat photo(int width, int height) {
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool edge = ((x / 37) + (y / 29)) % 3 == 0;
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(40 + 150 * x / width),
                                                  static_cast<uchar>(edge ? 230 : 60 + 120 * y / height),
                                                  static_cast<uchar>(255 - 180 * (x + y) / (width + height)));
        }
    }
    image(cv::Rect(width / 8, height / 8, width / 10, height / 10)).setTo(cv::Scalar::all(255));
    return image;
}

// An untagged JPEG (OpenCV writes no colour profile).
std::string writeJpeg(const std::string& name, int width = 320, int height = 240) {
    const std::string path = (fixtureDir() / name).string();
    EXPECT_TRUE(cv::imwrite(path, photo(width, height), {cv::IMWRITE_JPEG_QUALITY, 95}));
    return path;
}

State filmLook() {
    State state = State::defaults();
    state.film.enabled = true;
    return state;
}

EditSettings editWith(const State& state) {
    EditSettings edit;
    edit.state = state;
    return edit;
}

Viewport viewportOf(cv::Size image, cv::Rect pixels, cv::Size display, float scale = 1.0f) {
    Viewport v;
    v.imageSize = {image.width, image.height};
    v.pixelRect = {pixels.x, pixels.y, pixels.width, pixels.height};
    v.normalizedRect = {static_cast<float>(pixels.x) / image.width, static_cast<float>(pixels.y) / image.height,
                        static_cast<float>(pixels.width) / image.width,
                        static_cast<float>(pixels.height) / image.height};
    v.displaySize = {display.width, display.height};
    v.scale = scale;
    return v;
}

// A half-size raw decode comes back doubled: its 2 x 2 blocks are flat.
bool fullResolution(const cv::Mat& bgr) {
    int varied = 0, blocks = 0;
    for (int y = 0; y + 1 < bgr.rows; y += 2) {
        for (int x = 0; x + 1 < bgr.cols; x += 2) {
            const cv::Vec3b corner = bgr.at<cv::Vec3b>(y, x);
            varied += bgr.at<cv::Vec3b>(y, x + 1) != corner || bgr.at<cv::Vec3b>(y + 1, x) != corner ||
                      bgr.at<cv::Vec3b>(y + 1, x + 1) != corner;
            ++blocks;
        }
    }
    return blocks > 0 && varied > blocks / 4;
}

bool allBlack(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        for (int i = 0; i < rgb.width() * 3; ++i)
            if (line[i] != 0) return false;
    }
    return true;
}

// Pixels the clipping overlay paints as clipped whites (pure red).
int clippedRed(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            count += line[3 * x] == 255 && line[3 * x + 1] == 0 && line[3 * x + 2] == 0;
    }
    return count;
}

bool samePixels(const QImage& a, const QImage& b) {
    return a.convertToFormat(QImage::Format_RGB888) == b.convertToFormat(QImage::Format_RGB888);
}

// A renderer over a file with its probe and sink, loaded with the film look.
struct Rendered {
    explicit Rendered(const std::string& path, std::int32_t mode = decoder_mode::raster, bool failFilm = false) {
        probe.failFilm = failFilm;
        renderer = Renderer::Make(path, mode, sink, probe.hooks());
    }
    void load(const EditSettings& edit = editWith(filmLook())) {
        renderer->setEditSettings(edit);
        waitIdle(*renderer);
    }
    void show(const Viewport& viewport) {
        renderer->setViewport(viewport);
        waitIdle(*renderer);
    }
    cv::Size size() const { return renderer->preparedSize(); }
    Viewport whole(cv::Size display) const { return viewportOf(size(), cv::Rect({}, size()), display); }

    Probe probe;
    std::shared_ptr<Sink> sink = std::make_shared<Sink>();
    std::shared_ptr<Renderer> renderer;
};

} // namespace

// The view asks for the new prepared image's viewport as it hears of it, before the renderer's own
// request for the current viewport (the same one by then) follows: one full-size film run of it,
// not two, whether the view's run is still filming when the renderer's comes or has its picture
// kept already.
TEST(Renderer, AViewportAskedForAsItsImageIsPreparedIsFilmedOnce) {
    for (const bool viewsPictureFirst : {false, true}) {
        SCOPED_TRACE(viewsPictureFirst ? "the view's picture kept first" : "side by side");
        const std::string path = writeJpeg("asked-twice.jpg");
        Rendered r(path);
        r.sink->onPrepared = [&r, viewsPictureFirst](Renderer& renderer) {
            const cv::Size size = renderer.preparedSize();
            renderer.setViewport(viewportOf(size, cv::Rect({}, size), {160, 120}));
            if (viewsPictureFirst) r.sink->waitFor([](const Sink::Counts& c) { return c.viewportProcessed > 0; });
        };
        r.load();
        const std::vector<std::uint64_t> widths = r.probe.filmWidths();
        EXPECT_EQ(std::count(widths.begin(), widths.end(), 160u), 1);
        EXPECT_EQ(r.renderer->viewportProcessedPicture().tag, 1u);
    }
}

TEST(Renderer, EachInputRestartsAtItsStepAndRunsEveryLaterOne) {
    const std::string path = writeJpeg("restart.jpg");
    Rendered r(path);
    r.load();
    r.show(r.whole({160, 120}));

    const std::set<StepId> fromPrepare = {kPrepare, kCut, kCutPicture, kFilmViewport, kFilmViewportPicture,
                                          kFullPicture, kFilmFull};
    auto with = [](std::set<StepId> steps, std::initializer_list<StepId> more) {
        steps.insert(more);
        return steps;
    };
    EditSettings toned = editWith(filmLook());
    toned.lum_raw.tone.exposure.value = 30.0f;
    CropSettings crop;
    crop.enabled = true;
    struct Case {
        const char* input;
        std::function<void(Renderer&)> apply;
        std::set<StepId> steps;
    };
    const Case cases[] = {
        {"setState", [](Renderer& x) { x.setState(filmLook()); }, {kFilmViewport, kFilmViewportPicture, kFilmFull}},
        {"setViewport",
         [&](Renderer& x) { x.setViewport(viewportOf(r.size(), {10, 10, 100, 80}, {150, 120})); },
         {kCut, kCutPicture, kFilmViewport, kFilmViewportPicture, kFilmFull}},
        {"setCrop", [&](Renderer& x) { x.setCrop(crop); }, with(fromPrepare, {kCrop})},
        {"setSource", [](Renderer& x) { x.setSource(SourceSettings{IccManager::defaultProfileName()}); }, fromPrepare},
        {"setRawTone", [&](Renderer& x) { x.setRawTone(toned); }, fromPrepare},
        {"setRawSettings", [&](Renderer& x) { x.setRawSettings(toned); }, with(fromPrepare, {kDecode, kCrop})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        r.probe.clear();
        c.apply(*r.renderer);
        waitIdle(*r.renderer);
        EXPECT_EQ(r.probe.stepSet(), c.steps);
    }

    // A raw file decodes again in both loaders, and opens neither file again.
    Rendered raw(test::bayerDngFixture(), decoder_mode::raw);
    raw.load();
    raw.probe.clear();
    EditSettings daylight = editWith(filmLook());
    daylight.lum_raw.white_balance = "daylight";
    raw.renderer->setRawSettings(daylight);
    waitIdle(*raw.renderer);
    EXPECT_EQ(raw.probe.stepSet(), with(fromPrepare, {kDecode, kFullDecode, kCrop}));
    EXPECT_TRUE(fullResolution(raw.renderer->sourceImage()));
}

TEST(Renderer, PicturesHaveTheirSizesAndOnlyTheFullFrameAppearsBeforeAViewport) {
    const std::string path = writeJpeg("sizes.jpg", 320, 240);
    Rendered r(path);
    r.load();
    // The viewport of a new renderer has no size: steps 5 to 8 run and store nothing.
    EXPECT_EQ(r.renderer->thumbnailImage().size(), cv::Size(1000, 1000));
    EXPECT_EQ(r.renderer->thumbnailImage().type(), CV_8UC3);
    EXPECT_EQ(r.renderer->preparedSize(), cv::Size(320, 240));
    EXPECT_EQ(r.renderer->sourceSize(), cv::Size(320, 240));
    EXPECT_EQ(r.renderer->bitDepth(), 8);
    EXPECT_EQ(r.renderer->fullSourceImage().size(), QSize(320, 240));
    EXPECT_EQ(r.renderer->fullProcessedImage().size(), QSize(320, 240));
    EXPECT_TRUE(r.renderer->viewportSourceImage().isNull());
    EXPECT_TRUE(r.renderer->viewportProcessedImage().isNull());
    EXPECT_EQ(r.probe.count(kCut), 1);
    const Sink::Counts loaded = r.sink->counts();
    EXPECT_EQ(loaded.prepared, 1);
    EXPECT_EQ(loaded.viewportSource, 1) << "told after every step 6, also when nothing was stored";
    EXPECT_EQ(loaded.viewportProcessed, 1);
    EXPECT_EQ(loaded.fullSource, 1);
    EXPECT_GE(loaded.fullProcessed, 1);

    Viewport zoomedIn = viewportOf(r.size(), {40, 30, 100, 75}, {200, 150}, 2.0f);
    r.show(zoomedIn);
    const Renderer::TaggedPicture source = r.renderer->viewportSourcePicture();
    const Renderer::TaggedPicture processed = r.renderer->viewportProcessedPicture();
    EXPECT_EQ(source.image.size(), QSize(200, 150));
    EXPECT_EQ(processed.image.size(), QSize(200, 150));
    EXPECT_EQ(source.tag, 1u);
    EXPECT_EQ(processed.tag, 1u);
    EXPECT_FALSE(samePixels(source.image, processed.image)) << "the film look changes the picture";

    Viewport nothing = zoomedIn;
    nothing.displaySize = {0, 150};
    r.show(nothing);
    EXPECT_EQ(r.renderer->viewportSourceTag(), 1u) << "a viewport without size produces nothing";
    EXPECT_EQ(r.renderer->viewportProcessedTag(), 1u);
}

// The film picture a document keeps when it is left: of 4 MP at most, the whole frame's scaled down
// where the canvas was zoomed in (that picture is the frame's full size), and the canvas's own,
// unchanged, where it showed all of the image.
TEST(Renderer, TheFilmPictureKeptOfALeftDocumentTakesFourMegapixelsAtMost) {
    const std::string path = writeJpeg("kept.jpg", 2600, 1700);
    Rendered r(path);
    r.load();
    const QImage frame = r.renderer->fullProcessedImage();
    ASSERT_EQ(frame.size(), QSize(2600, 1700));
    const auto scaledLike = [](const QImage& picture, QSize size) {
        return picture.convertToFormat(QImage::Format_RGB888).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const auto meanDifference = [](const QImage& a, const QImage& b) {
        double sum = 0.0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width() * 3; ++x) sum += std::abs(a.constScanLine(y)[x] - b.constScanLine(y)[x]);
        return sum / (3.0 * a.width() * a.height());
    };
    struct Case {
        const char* name;
        cv::Rect shown;
        cv::Size display;
        bool scaled; // the frame's picture, scaled down; else the canvas's own
    };
    const Case cases[] = {
        {"zoomed in", {600, 400, 800, 500}, {800, 500}, true},
        {"fitted", {0, 0, 2600, 1700}, {800, 523}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Viewport shown = viewportOf(r.size(), c.shown, c.display);
        shown.prepared = r.renderer->preparedStamp().number; // as the view names it
        r.show(shown);
        const std::optional<FilmedPreview> kept = filmed_preview::kept(*r.renderer, editWith(filmLook()));
        ASSERT_TRUE(kept.has_value());
        const QImage& picture = kept->picture;
        EXPECT_LE(qsizetype{picture.width()} * picture.height(), filmed_preview::keptPixels);
        EXPECT_NEAR(double(picture.width()) / picture.height(), 2600.0 / 1700.0, 0.002);
        if (c.scaled) {
            EXPECT_GT(qsizetype{picture.width()} * picture.height(), filmed_preview::keptPixels * 99 / 100);
            EXPECT_LT(meanDifference(scaledLike(picture, {400, 262}), scaledLike(frame, {400, 262})), 0.5)
                << "the whole frame's picture";
        } else {
            EXPECT_TRUE(samePixels(picture, r.renderer->viewportProcessedImage())) << "the canvas's own, unchanged";
        }
    }
}

// A document left while its whole frame's picture is behind its edit keeps no film picture: not
// while a new crop is being prepared, nor once it is and the frame is not filmed yet, nor while a
// new State's frame is filmed. The canvas, zoomed in, has none of the whole frame either.
TEST(Renderer, NoFilmPictureIsKeptOfALeftDocumentWhileItsFrameIsBehindItsEdit) {
    struct Case {
        const char* name;
        StepId held;
        bool newState; // else a crop again
    };
    const Case cases[] = {
        {"a crop being prepared", kCrop, false},
        {"a crop prepared, its frame not filmed", kFullPicture, false},
        {"a State being filmed", kFilmFull, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rendered r(writeJpeg("behind.jpg", 640, 480));
        r.load();
        r.show(viewportOf(r.size(), {100, 100, 200, 150}, {200, 150}));
        ASSERT_TRUE(filmed_preview::kept(*r.renderer, editWith(filmLook())).has_value());
        Gate& gate = r.probe.hold(c.held);
        State state = filmLook();
        state.output.opacity.value = 40.0f;
        if (c.newState) {
            r.renderer->setState(state);
        } else {
            r.renderer->setCrop(CropSettings{});
        }
        gate.waitForWaiting(1);
        EXPECT_FALSE(filmed_preview::kept(*r.renderer, editWith(state)).has_value())
            << "a picture of the edit before was kept";
        gate.open();
        waitIdle(*r.renderer);
        EXPECT_TRUE(filmed_preview::kept(*r.renderer, editWith(state)).has_value());
    }
}

TEST(Renderer, ViewportImagesOfFiftyPixelsOrLessOnASidePassUnprocessed) {
    const std::string path = writeJpeg("small.jpg", 640, 480);
    Rendered r(path);
    r.load();
    struct Case {
        cv::Size display;
        bool filmed;
    };
    const Case cases[] = {{{50, 400}, false}, {{400, 50}, false}, {{51, 51}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.display.width << " x " << c.display.height);
        r.probe.clear();
        r.show(viewportOf(r.size(), {100, 20, c.display.width, c.display.height}, c.display));
        const QImage source = r.renderer->viewportSourceImage();
        const QImage processed = r.renderer->viewportProcessedImage();
        ASSERT_EQ(processed.size(), QSize(c.display.width, c.display.height));
        EXPECT_EQ(!samePixels(source, processed), c.filmed);
        EXPECT_EQ(r.probe.filmStates().size(), c.filmed ? 2u : 1u) << "the full frame is filmed in any case";
    }
}

TEST(Renderer, BadInputsAreLoggedAndLeaveTheLastPictures) {
    // A pixel rectangle one past the right edge.
    const std::string path = writeJpeg("bad.jpg", 320, 240);
    Rendered r(path);
    r.load();
    r.show(r.whole({160, 120}));
    const QImage before = r.renderer->viewportProcessedImage();
    {
        test::ConsoleCapture console;
        r.show(viewportOf(r.size(), {1, 0, 320, 240}, {160, 120}));
        EXPECT_NE(console.text().find("*ERROR* [Doc Renderer] Viewport pixelRect out of bounds. Image: 320 x 240 "
                                      "Rect: x= 1 y= 0 w= 320 h= 240"),
                  std::string::npos)
            << console.text();
    }
    EXPECT_EQ(r.renderer->viewportSourceTag(), 1u);
    EXPECT_EQ(r.renderer->viewportProcessedImage().cacheKey(), before.cacheKey());

    // A crop that the transforms refuse keeps the last cropped image.
    CropSettings half;
    half.enabled = true;
    half.crop = {0.25, 0.25, 0.5, 0.5};
    r.renderer->setCrop(half);
    waitIdle(*r.renderer);
    ASSERT_EQ(r.renderer->preparedSize(), cv::Size(160, 120));
    CropSettings refused = half;
    refused.crop.w = 0.0;
    {
        test::ConsoleCapture console;
        r.renderer->setCrop(refused);
        waitIdle(*r.renderer);
        EXPECT_NE(console.text().find("*ERROR* [Doc Renderer] Invalid crop settings"), std::string::npos)
            << console.text();
    }
    EXPECT_EQ(r.renderer->preparedSize(), cv::Size(160, 120));
    r.renderer->setCrop(CropSettings{});
    waitIdle(*r.renderer);
    r.show(r.whole({160, 120}));

    // The file is deleted while the document is open: the reload finds nothing.
    const qint64 fullBefore = r.renderer->fullProcessedImage().cacheKey();
    const qint64 viewportBefore = r.renderer->viewportProcessedImage().cacheKey();
    ASSERT_TRUE(fs::remove(path));
    {
        test::ConsoleCapture console;
        r.load();
        EXPECT_NE(console.text().find("WARNING [Doc Renderer] cr_step_prepare: cropped source is empty"),
                  std::string::npos)
            << console.text();
    }
    EXPECT_EQ(r.renderer->fullProcessedImage().cacheKey(), fullBefore);
    EXPECT_EQ(r.renderer->viewportProcessedImage().cacheKey(), viewportBefore);
    EXPECT_EQ(r.renderer->preparedSize(), cv::Size(320, 240)) << "the prepared image of the last load stays";

    // A corrupt JPEG stores nothing at all.
    const std::string corrupt = (fixtureDir() / "corrupt.jpg").string();
    std::ofstream(corrupt) << "\xff\xd8\xff\xe0 this is no JPEG";
    Rendered broken(corrupt);
    {
        test::ConsoleCapture console;
        broken.load();
        broken.show(viewportOf({320, 240}, {0, 0, 320, 240}, {160, 120}));
        EXPECT_NE(console.text().find("WARNING [Doc Renderer] cr_step_prepare: cropped source is empty"),
                  std::string::npos)
            << console.text();
    }
    EXPECT_EQ(broken.sink->counts().prepared, 1) << "the failed load is announced, with an empty prepared size";
    EXPECT_NE(broken.renderer->takeLoadFailure(), "") << "why the load failed, for the user";
    EXPECT_EQ(broken.renderer->takeLoadFailure(), "") << "taken once";
    EXPECT_EQ(broken.renderer->preparedSize(), cv::Size(0, 0));
    EXPECT_TRUE(broken.renderer->sourceImage().empty());
    EXPECT_TRUE(broken.renderer->preparedImage().empty());
    EXPECT_TRUE(broken.renderer->thumbnailImage().empty());
    EXPECT_TRUE(broken.renderer->fullSourceImage().isNull());
    EXPECT_TRUE(broken.renderer->fullProcessedImage().isNull());
    EXPECT_TRUE(broken.renderer->viewportSourceImage().isNull());
    EXPECT_TRUE(broken.renderer->viewportProcessedImage().isNull());
}

TEST(Renderer, AFilmStepThatThrowsIsLoggedAndStillStoresItsBlackPicture) {
    const std::string path = writeJpeg("throws.jpg");
    Rendered r(path, decoder_mode::raster, /*failFilm=*/true);
    test::ConsoleCapture console;
    r.load();
    r.show(r.whole({160, 120}));
    EXPECT_NE(console.text().find("*ERROR* [Doc Renderer] Film process error: injected film failure"),
              std::string::npos)
        << console.text();
    const Renderer::TaggedPicture processed = r.renderer->viewportProcessedPicture();
    EXPECT_EQ(processed.tag, 1u);
    ASSERT_EQ(processed.image.size(), QSize(160, 120));
    EXPECT_TRUE(allBlack(processed.image));
    const QImage frame = r.renderer->fullProcessedImage();
    ASSERT_EQ(frame.size(), QSize(320, 240)) << "the whole frame's black picture";
    EXPECT_TRUE(allBlack(frame));
    EXPECT_FALSE(allBlack(r.renderer->viewportSourceImage()));
}

// The whole frame goes to the device as the prepared image's own 8- or 16-bit pixels and comes back
// as 8-bit pixels written there; its picture is the one the host road gives (the pixels made float
// RGBA on the host, filmed, read back and made 8-bit there), within rounding, at either depth.
TEST(Renderer, TheWholeFrameIsThePictureOfTheHostRoadAtEitherDepth) {
    UIStateStore::instance().state().settings.clipping = false;
    ThreadSafeValue<bool>& prefer16Bit = Settings::instance().system.prefer16BitProcessing;
    const bool preference = prefer16Bit.get();
    // Sixteen bits whose low byte varies apart from the high one.
    cv::Mat deep;
    photo(320, 240).convertTo(deep, CV_16U, 257.0);
    for (int y = 0; y < deep.rows; ++y)
        for (int x = 0; x < deep.cols; ++x) deep.at<cv::Vec3w>(y, x)[0] += static_cast<ushort>((x * 7 + y * 3) % 200);
    const std::string deepPath = (fixtureDir() / "deep.tif").string();
    ASSERT_TRUE(cv::imwrite(deepPath, deep));
    struct Case {
        std::string path;
        bool prefer16;
        int depth;
    };
    const Case cases[] = {{writeJpeg("host-road.jpg"), false, 8}, {deepPath, true, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        prefer16Bit = c.prefer16;
        Rendered r(c.path);
        prefer16Bit = preference;
        r.load();
        const cv::Mat prepared = r.renderer->preparedImage();
        ASSERT_EQ(r.renderer->bitDepth(), c.depth);

        State state = filmLook();
        CoreAssetsManager::instance().applyProfiles(state);
        LumivantProcessor host;
        host.makeInput(toFloatRGBA(prepared));
        {
            const CommandQueueLease queue;
            ASSERT_TRUE(host.process(state, queue.get(), true));
        }
        const QImage expected = displayPicture(toBGR8(host.output())).convertToFormat(QImage::Format_RGB888);
        const QImage frame = r.renderer->fullProcessedImage().convertToFormat(QImage::Format_RGB888);
        ASSERT_EQ(frame.size(), expected.size());
        int largest = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int i = 0; i < frame.width() * 3; ++i)
                largest = std::max(largest, std::abs(frame.constScanLine(y)[i] - expected.constScanLine(y)[i]));
        EXPECT_LE(largest, 1);
        EXPECT_FALSE(allBlack(frame));
    }
}

TEST(Renderer, EveryStoredPictureIsTaggedWithTheViewportItWasMadeFor) {
    const std::string path = writeJpeg("quick.jpg", 640, 480);
    Rendered r(path);
    r.load();

    std::mutex mutex;
    std::map<std::uint64_t, QSize> sizes; // by generation
    std::vector<std::string> mismatches;
    r.sink->onViewportPicture = [&](Renderer& renderer) {
        for (const Renderer::TaggedPicture& p : {renderer.viewportSourcePicture(), renderer.viewportProcessedPicture()}) {
            if (p.image.isNull()) continue;
            std::lock_guard lock(mutex);
            const auto found = sizes.find(p.tag);
            if (found == sizes.end() || found->second != p.image.size())
                mismatches.push_back("generation " + std::to_string(p.tag));
        }
    };
    constexpr int kViewports = 12;
    for (int i = 0; i < kViewports; ++i) {
        const cv::Size display(100 + 10 * i, 80 + 5 * i);
        {
            std::lock_guard lock(mutex);
            sizes[static_cast<std::uint64_t>(i + 1)] = QSize(display.width, display.height);
        }
        r.renderer->setViewport(viewportOf(r.size(), {5 * i, 4 * i, 300, 200}, display));
    }
    waitIdle(*r.renderer);
    r.sink->onViewportPicture = nullptr;
    EXPECT_TRUE(mismatches.empty()) << mismatches.front();
    EXPECT_EQ(r.renderer->viewportSourceTag(), std::uint64_t{kViewports});
    EXPECT_EQ(r.renderer->viewportProcessedTag(), std::uint64_t{kViewports});
    EXPECT_EQ(r.renderer->viewportProcessedImage().size(), sizes[kViewports]);
    EXPECT_LE(r.probe.count(kCut), kViewports);
}

// A crop, tone or source change makes a new prepared image while the view's last viewport was
// computed for the old one: that viewport is not cut from the new image (no picture, no error
// line), whether the sizes differ or not; the view asks anew for the new image.
TEST(Renderer, AViewportIsCutOnlyFromThePreparedImageItWasComputedFor) {
    Rendered r(writeJpeg("numbered.jpg", 640, 480));
    r.load();
    const Renderer::PreparedStamp loaded = r.renderer->preparedStamp();
    ASSERT_EQ(loaded.size, cv::Size(640, 480));
    ASSERT_GT(loaded.number, 0u);
    Viewport whole = r.whole({320, 240});
    whole.prepared = loaded.number;
    r.show(whole);
    const std::uint64_t shownTag = r.renderer->viewportSourceTag();
    ASSERT_GT(shownTag, 0u);

    test::ConsoleCapture console;
    CropSettings half;
    half.enabled = true;
    half.crop = {0.25, 0.25, 0.5, 0.5};
    r.renderer->setCrop(half); // smaller: the old rectangle would reach past the new image
    waitIdle(*r.renderer);
    const Renderer::PreparedStamp cropped = r.renderer->preparedStamp();
    ASSERT_EQ(cropped.size, cv::Size(320, 240));
    EXPECT_GT(cropped.number, loaded.number);
    EXPECT_EQ(r.renderer->viewportSourceTag(), shownTag) << "nothing cut for the old viewport";

    Viewport ofCropped = r.whole({160, 120});
    ofCropped.prepared = cropped.number;
    r.show(ofCropped);
    const QImage croppedPicture = r.renderer->viewportSourceImage();
    r.renderer->setSource(SourceSettings{"Display P3"}); // the same size, another prepared image
    waitIdle(*r.renderer);
    EXPECT_GT(r.renderer->preparedStamp().number, cropped.number);
    EXPECT_EQ(r.renderer->viewportSourceImage().cacheKey(), croppedPicture.cacheKey());
    EXPECT_EQ(console.text().find("pixelRect out of bounds"), std::string::npos) << console.text();

    // A viewport that names no prepared image is cut from whichever has its size.
    r.show(r.whole({160, 120}));
    EXPECT_NE(r.renderer->viewportSourceImage().cacheKey(), croppedPicture.cacheKey());
}

// A State input while a crop, tone or source change prepares a new image (the editor view hands
// the renderer the State of every published edit, an undo of a crop among them): nothing of the
// image about to be replaced is filmed, so both viewport jobs are free for the new image, whose
// viewport run films that State.
TEST(Renderer, AStateInputWhileANewImageIsPreparedFilmsOnlyTheNewImage) {
    Rendered r(writeJpeg("preparing.jpg", 640, 480));
    r.load();
    // As the view asks: for the prepared image it knows, by its number.
    const auto showAsTheView = [&] {
        Viewport whole = r.whole({320, 240});
        whole.prepared = r.renderer->preparedStamp().number;
        r.show(whole);
    };
    showAsTheView();
    const auto viewportFilms = [&] {
        const std::vector<bool> background = r.probe.backgroundFilms();
        return std::count(background.begin(), background.end(), false);
    };
    struct Case {
        const char* input;
        std::function<void(Renderer&)> apply;
    };
    CropSettings half;
    half.enabled = true;
    half.crop = {0.25, 0.25, 0.5, 0.5};
    EditSettings toned = editWith(filmLook());
    toned.lum_raw.tone.exposure.value = 30.0f;
    const Case cases[] = {
        {"setCrop", [&](Renderer& x) { x.setCrop(half); }},
        {"setRawTone", [&](Renderer& x) { x.setRawTone(toned); }},
        {"setSource", [](Renderer& x) { x.setSource(SourceSettings{"Display P3"}); }},
    };
    float opacity = 20.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        r.probe.clear();
        Gate& prepare = r.probe.hold(kPrepare);
        prepare.close();
        c.apply(*r.renderer);
        prepare.waitForWaiting(1);
        State state = filmLook();
        state.output.opacity.value = opacity += 10.0f;
        r.renderer->setState(state);
        prepare.open();
        waitIdle(*r.renderer);
        EXPECT_EQ(viewportFilms(), 0) << "the image being replaced was filmed";
        const std::vector<State> films = r.probe.filmStates();
        ASSERT_FALSE(films.empty());
        EXPECT_EQ(films.back().output.opacity.value, opacity) << "the whole frame";
        showAsTheView(); // the view hears of the new image and asks for it
        ASSERT_EQ(viewportFilms(), 1);
        EXPECT_EQ(r.probe.filmStates().back().output.opacity.value, opacity);
    }

    // A preparation that makes no image (the file is gone when it loads again) still has a State
    // that waited for it filmed, over the image kept.
    r.probe.clear();
    ASSERT_TRUE(fs::remove(r.renderer->path()));
    Gate& prepare = r.probe.hold(kPrepare);
    prepare.close();
    r.renderer->setEditSettings(editWith(filmLook()));
    prepare.waitForWaiting(1);
    State state = filmLook();
    state.output.opacity.value = 90.0f;
    r.renderer->setState(state);
    prepare.open();
    waitIdle(*r.renderer);
    ASSERT_EQ(viewportFilms(), 1) << "the State waits for good";
    EXPECT_EQ(r.probe.filmStates().back().output.opacity.value, 90.0f);
}

TEST(Renderer, ARawFileIsPreparedTwiceFirstReducedThenFullAndARasterFileOnce) {
    // The full decode waits for the reduced picture, as it comes when the reduced decode is quicker.
    Rendered raw(test::bayerDngFixture(), decoder_mode::raw);
    Gate& fullDecode = raw.probe.hold(kFullDecode);
    std::thread wake([&] {
        raw.sink->waitFor([](const Sink::Counts& c) { return c.prepared >= 1; });
        fullDecode.open();
    });
    raw.load();
    wake.join();
    EXPECT_EQ(raw.sink->counts().prepared, 2);
    EXPECT_TRUE(fullResolution(raw.renderer->sourceImage()));
    EXPECT_TRUE(fullResolution(raw.renderer->preparedImage()));

    Rendered raster(writeJpeg("once.jpg"));
    raster.load();
    EXPECT_EQ(raster.sink->counts().prepared, 1);
    EXPECT_EQ(raster.probe.count(kFullLoad), 0);
}

// Decoded pixels are held by the source alone: the reduced decode's go once the full decode
// replaces them, and a full decode's once the reduced decode of other raw settings does, while
// their full decode still runs.
TEST(Renderer, ADecodesPixelsGoOnceANewerDecodeReplacesThem) {
    Rendered raw(test::bayerDngFixture(), decoder_mode::raw);
    Gate& fullDecode = raw.probe.hold(kFullDecode);
    cv::Mat reduced;
    std::thread wake([&] {
        raw.sink->waitFor([](const Sink::Counts& c) { return c.prepared >= 1; });
        reduced = raw.renderer->sharedSourceImage();
        fullDecode.open();
    });
    raw.load();
    wake.join();
    ASSERT_EQ(raw.sink->counts().prepared, 2);
    const cv::Mat full = raw.renderer->sharedSourceImage();
    ASSERT_FALSE(reduced.empty());
    ASSERT_NE(full.data, reduced.data);
    EXPECT_EQ(reduced.u->refcount, 1) << "the reduced decode's pixels stayed beside the full ones";

    fullDecode.close();
    EditSettings daylight = editWith(filmLook());
    daylight.lum_raw.white_balance = "daylight";
    raw.renderer->setRawSettings(daylight);
    raw.sink->waitFor([](const Sink::Counts& c) { return c.prepared >= 3; });
    fullDecode.waitForWaiting(1);
    ASSERT_NE(raw.renderer->sharedSourceImage().data, full.data);
    EXPECT_EQ(full.u->refcount, 1) << "the full decode's pixels stayed while the next full decode ran";
    fullDecode.open();
    waitIdle(*raw.renderer);
}

// A raw tone that changes nothing gives the decoded pixels themselves as the prepared image; one
// that changes them gives new pixels and leaves the decoded ones as they were, so that going back
// to the neutral tone gives the first prepared image and whole frame again.
TEST(Renderer, TheRawToneMakesNewPixelsOnlyWhereItChangesThemAndNeverWritesTheDecodedOnes) {
    Rendered r(writeJpeg("tone.jpg"));
    r.load();
    const cv::Mat decoded = r.renderer->sourceImage();
    const QImage firstFrame = r.renderer->fullProcessedImage();
    ASSERT_FALSE(decoded.empty());
    EXPECT_EQ(r.renderer->sharedPreparedImage().data, r.renderer->sharedSourceImage().data)
        << "a neutral tone's prepared image is the decoded one";

    EditSettings brighter = editWith(filmLook());
    brighter.lum_raw.tone.exposure.value = 60.0f;
    r.renderer->setRawTone(brighter);
    waitIdle(*r.renderer);
    const cv::Mat prepared = r.renderer->sharedPreparedImage();
    EXPECT_NE(prepared.data, r.renderer->sharedSourceImage().data);
    EXPECT_GT(cv::norm(prepared, decoded, cv::NORM_L1) / static_cast<double>(decoded.total()), 10.0);
    EXPECT_EQ(cv::norm(r.renderer->sharedSourceImage(), decoded, cv::NORM_INF), 0.0)
        << "the tone wrote into the decoded pixels";

    r.renderer->setRawTone(editWith(filmLook()));
    waitIdle(*r.renderer);
    EXPECT_EQ(cv::norm(r.renderer->sharedPreparedImage(), decoded, cv::NORM_INF), 0.0);
    EXPECT_TRUE(samePixels(r.renderer->fullProcessedImage(), firstFrame));
}

// A copy of the raw fixture a renderer opens, then taken from under it: renamed away, or another
// raw file (turned the other way up) put in its place. Both names are removed at its end.
struct OpenedRawCopy {
    fs::path path;
    fs::path moved;
    explicit OpenedRawCopy(const std::string& name)
        : path(fixtureDir() / (name + ".dng")), moved(fixtureDir() / (name + "-moved.dng")) {
        fs::copy_file(test::bayerDngFixture(), path, fs::copy_options::overwrite_existing);
    }
    ~OpenedRawCopy() {
        fs::remove(path);
        fs::remove(moved);
    }
    // False when the other file could not be written.
    bool takeAway(bool replaced) const {
        fs::rename(path, moved);
        return !replaced || fixtures::writeBayerDng(path.string(), {.orientation = 3});
    }
};

// A raw-settings change decodes again from what was read when the file was opened, never from the
// path: renamed away, or another file put in its place, the quick picture is still of the opened
// file with the new settings, nothing is reported as unreadable, and the full picture follows.
TEST(Renderer, ARawSettingsChangeDecodesTheOpenedFileNotWhatThePathNamesNow) {
    EditSettings daylight = editWith(filmLook());
    daylight.lum_raw.white_balance = "daylight";
    daylight.lum_raw.gain.value = 1.0f;
    // What the opened file gives with the new settings, reduced and full.
    const auto decoded = [&](bool halfSize) {
        EditSettings edit = daylight;
        auto loader = UniLoader::create(test::bayerDngFixture(), &edit, halfSize, false);
        loader->load();
        loader->decode();
        return loader->image().clone();
    };
    const cv::Mat reducedExpected = decoded(true);
    const cv::Mat fullExpected = decoded(false);
    ASSERT_FALSE(reducedExpected.empty());
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "another file in its place" : "renamed away");
        const OpenedRawCopy file("opened");
        Rendered raw(file.path.string(), decoder_mode::raw);
        raw.load();
        ASSERT_TRUE(fullResolution(raw.renderer->sourceImage()));
        (void)raw.renderer->takeLoadFailure();

        ASSERT_TRUE(file.takeAway(replaced));
        Gate& fullDecode = raw.probe.hold(kFullDecode);
        const int prepared = raw.sink->counts().prepared;
        raw.renderer->setRawSettings(daylight);
        raw.sink->waitFor([&](const Sink::Counts& c) { return c.prepared > prepared; });
        const cv::Mat reduced = raw.renderer->sourceImage();
        fullDecode.open();
        waitIdle(*raw.renderer);
        ASSERT_EQ(reduced.size(), reducedExpected.size());
        EXPECT_EQ(cv::norm(reduced, reducedExpected, cv::NORM_INF), 0.0) << "the quick picture is not the opened file's";
        ASSERT_EQ(raw.renderer->sourceImage().size(), fullExpected.size());
        EXPECT_EQ(cv::norm(raw.renderer->sourceImage(), fullExpected, cv::NORM_INF), 0.0);
        EXPECT_EQ(raw.sink->counts().prepared, prepared + 2);
        EXPECT_EQ(raw.renderer->takeLoadFailure(), "");
    }
}

// The full decode that follows a raw file's reduced one at open reads the file the reduced decode
// opened: renamed away or replaced before the full decode starts, the full picture is still the
// opened file's and nothing is reported as unreadable.
TEST(Renderer, ARawFilesFullDecodeAtOpenReadsTheFileItsReducedDecodeOpened) {
    const EditSettings edit = editWith(filmLook());
    EditSettings fullEdit = edit;
    auto opened = UniLoader::create(test::bayerDngFixture(), &fullEdit, false, false);
    opened->load();
    opened->decode();
    const cv::Mat fullExpected = opened->image().clone();
    ASSERT_FALSE(fullExpected.empty());
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "another file in its place" : "renamed away");
        const OpenedRawCopy file("opening");
        Rendered raw(file.path.string(), decoder_mode::raw);
        Gate& fullLoad = raw.probe.hold(kFullLoad);
        std::thread wake([&] {
            raw.sink->waitFor([](const Sink::Counts& c) { return c.prepared >= 1; });
            EXPECT_TRUE(file.takeAway(replaced));
            fullLoad.open();
        });
        raw.load(edit);
        wake.join();
        ASSERT_EQ(raw.renderer->sourceImage().size(), fullExpected.size());
        EXPECT_EQ(cv::norm(raw.renderer->sourceImage(), fullExpected, cv::NORM_INF), 0.0)
            << "the full picture is not the opened file's";
        EXPECT_EQ(raw.renderer->takeLoadFailure(), "");
    }
}

// An image that would take more memory through decode and film than the process can be given with
// no other image open is refused before its decode, with a message naming its size and nothing
// decoded. An open image's memory is held while its renderer lives (its document open) and follows
// its look; an image that does not fit beside it waits for it instead of being refused, and loads
// once it goes.
TEST(Renderer, AnImageBeyondTheMemoryIsRefusedAndOneBesideAnOpenImageWaitsForIt) {
    ImageMemoryBudget& budget = ImageMemoryBudget::process();
    const std::uint64_t before = budget.reserved();
    const ImageRoadSize jpeg{320, 240, 1, ImageRoad::editor, false, processor::road_look(filmLook())};
    const std::uint64_t one = imageRoadBytes(jpeg);
    std::atomic<std::uint64_t> canHave = one / 2;
    std::atomic<bool> watching{false};
    std::promise<void> asked;
    budget.setFigures(
        [&] {
            if (watching.exchange(false)) asked.set_value();
            return canHave.load();
        },
        [] { return std::uint64_t{0}; }, 0);
    struct Restore {
        ~Restore() {
            ImageMemoryBudget::process().setFigures(&memoryTheProcessCanHave, &residentBytes, kProcessPeakWithoutImages);
        }
    } restore;

    const std::string first = writeJpeg("memory-first.jpg");
    const std::string second = writeJpeg("memory-second.jpg");
    {
        Rendered alone(first);
        test::ConsoleCapture console;
        alone.load();
        EXPECT_TRUE(alone.renderer->sourceImage().empty());
        const std::string failure = alone.renderer->takeLoadFailure();
        EXPECT_NE(failure.find("Not enough memory for this image: 320 x 240 pixels"), std::string::npos) << failure;
        EXPECT_NE(failure.find(first), std::string::npos) << failure;
        EXPECT_NE(console.text().find("Image refused:"), std::string::npos) << console.text();
    }
    EXPECT_EQ(budget.reserved(), before) << "a refusal reserves nothing";

    canHave = one + one / 2; // room for one image, not two
    Rendered later(second);
    {
        Rendered open(first);
        open.load();
        EXPECT_FALSE(open.renderer->sourceImage().empty());
        EXPECT_EQ(budget.reserved() - before, one) << "the open image holds its memory";
        State halfImpact = filmLook();
        halfImpact.output.opacity.value = 50.0f; // the output blend keeps the unprocessed frame
        open.renderer->setState(halfImpact);
        ImageRoadSize kept = jpeg;
        kept.look = processor::road_look(halfImpact);
        EXPECT_EQ(budget.reserved() - before, imageRoadBytes(kept)) << "the reservation follows the look";
        open.renderer->setState(filmLook());
        EXPECT_EQ(budget.reserved() - before, one);

        watching = true;
        later.renderer->setEditSettings(editWith(filmLook()));
        asked.get_future().wait(); // it asks while the open image holds the memory
    }
    waitIdle(*later.renderer);
    EXPECT_FALSE(later.renderer->sourceImage().empty());
    EXPECT_EQ(later.renderer->takeLoadFailure(), "");
    EXPECT_EQ(budget.reserved() - before, one);
}

TEST(Renderer, ARawSettingsChangeDuringTheFirstLoadStillEndsAtFullResolution) {
    Rendered raw(test::bayerDngFixture(), decoder_mode::raw);
    Gate& gate = raw.probe.hold(kLoad);
    raw.renderer->setEditSettings(editWith(filmLook()));
    gate.waitForWaiting(1);
    EditSettings daylight = editWith(filmLook());
    daylight.lum_raw.white_balance = "daylight";
    raw.renderer->setRawSettings(daylight);
    gate.open();
    waitIdle(*raw.renderer);
    EXPECT_EQ(raw.probe.count(kFullDecode), 1);
    EXPECT_TRUE(fullResolution(raw.renderer->sourceImage()));
    EXPECT_EQ(raw.renderer->editSettings().lum_raw.white_balance, "daylight");
}

TEST(Renderer, AReducedDecodeThatFinishesAfterTheFullOneNeverReplacesIt) {
    Rendered raw(test::bayerDngFixture(), decoder_mode::raw);
    std::atomic<bool> fullStored{false};
    // The first crop can only come from the full decode while the reduced one is held.
    Gate& reduced = raw.probe.hold(kDecode);
    raw.renderer->setEditSettings(editWith(filmLook()));
    reduced.waitForWaiting(1);
    raw.sink->waitFor([](const Sink::Counts& c) { return c.prepared >= 1; });
    fullStored = fullResolution(raw.renderer->sourceImage());
    reduced.open();
    waitIdle(*raw.renderer);
    EXPECT_TRUE(fullStored);
    EXPECT_EQ(raw.probe.count(kDecode), 1) << "the reduced decode ran";
    EXPECT_TRUE(fullResolution(raw.renderer->sourceImage()));
    EXPECT_EQ(raw.sink->counts().prepared, 1) << "and prepared nothing";
}

TEST(Renderer, AProfileChosenInTheEditSurvivesEveryLoadAndAnEmptyOneTakesTheFiles) {
    const std::string path = writeJpeg("profile.jpg");
    // A wide-gamut profile known to the registry by its name.
    std::ifstream file(std::string(LUMIVANT_TEST_ICC_DIR) + "/AdobeRGB1998.icc", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    const std::string wide = IccManager::instance().profileFromBytes(bytes, true);
    ASSERT_FALSE(wide.empty());
    ASSERT_NE(wide, IccManager::defaultProfileName());

    EditSettings chosen = editWith(filmLook());
    chosen.source.icc_profile = wide;
    Rendered r(path);
    r.load(chosen);
    EXPECT_EQ(r.renderer->editSettings().source.icc_profile, wide);
    r.load(r.renderer->editSettings()); // a reload
    EXPECT_EQ(r.renderer->editSettings().source.icc_profile, wide);

    Rendered untouched(path);
    untouched.load();
    EXPECT_EQ(untouched.renderer->editSettings().source.icc_profile, IccManager::defaultProfileName());
    EXPECT_GT(cv::norm(r.renderer->preparedImage(), untouched.renderer->preparedImage(), cv::NORM_INF), 8.0)
        << "the chosen profile is the one converted from";
}

TEST(Renderer, TheClippingSwitchOfTheLastStateInputReachesTheFilmSteps) {
    bool& clipping = UIStateStore::instance().state().settings.clipping;
    clipping = false;
    Rendered r(writeJpeg("clipping.jpg"));
    r.load();
    r.show(r.whole({160, 120}));
    ASSERT_FALSE(r.probe.filmStates().empty());
    for (const State& s : r.probe.filmStates())
        EXPECT_FALSE(s.output.clipping_colors.enabled);

    clipping = true;
    r.probe.clear();
    State unresolved = filmLook();
    unresolved.film.profile.is_exist = false;
    unresolved.film.profile.local_path.clear();
    r.renderer->setState(unresolved);
    clipping = false; // read when the input is made, not later on the job threads
    waitIdle(*r.renderer);
    ASSERT_EQ(r.probe.filmStates().size(), 2u) << "the viewport and the full frame";
    for (const State& s : r.probe.filmStates()) {
        EXPECT_TRUE(s.output.clipping_colors.enabled);
        EXPECT_TRUE(s.film.profile.is_exist) << "the profiles were put into effect";
    }
    EXPECT_EQ(r.probe.backgroundFilms(), (std::vector<bool>{false, true}))
        << "the full frame, which step 7 starts, gives way to viewport runs";

    // The fixture's white block (a tenth of each side) stays white through the default State:
    // with the switch on, the overlay paints it red in both pictures (the JPEG softens its edges);
    // with it off, nothing is red.
    auto picturesWith = [&](bool on) {
        clipping = on;
        r.renderer->setState(State::defaults());
        clipping = false;
        waitIdle(*r.renderer);
        return std::vector<QImage>{r.renderer->viewportProcessedImage(), r.renderer->fullProcessedImage()};
    };
    const std::vector<QImage> off = picturesWith(false);
    const std::vector<QImage> on = picturesWith(true);
    for (std::size_t i = 0; i < off.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "viewport" : "full frame");
        EXPECT_EQ(clippedRed(off[i]), 0);
        EXPECT_GE(clippedRed(on[i]), (on[i].width() / 10) * (on[i].height() / 10) / 2) << "most of the block";
    }
}

// A slider move films the viewport image of the move before: its float input is converted once
// and the float output of an earlier run is written again. The pictures are those a fresh
// renderer shows for the same State, whatever State the kept pixels were of.
TEST(Renderer, SliderMovesReuseTheViewportFilmImagesAndShowWhatAFreshRendererShows) {
    const std::string path = writeJpeg("moves.jpg", 640, 480);
    State faded = filmLook();
    faded.output.opacity.value = 40.0f;
    const State looks[] = {filmLook(), faded, filmLook(), State::defaults()};

    Rendered r(path);
    r.load();
    const Viewport viewport = r.whole({320, 240});
    r.show(viewport);
    const ViewportFilmBuffers::Counts shown = r.renderer->viewportFilmCounts();
    EXPECT_EQ(shown.conversions, 1u);
    EXPECT_EQ(shown.outputAllocations, 1u);
    std::vector<QImage> moved;
    for (const State& look : looks) {
        r.renderer->setState(look);
        waitIdle(*r.renderer);
        moved.push_back(r.renderer->viewportProcessedImage());
    }
    const ViewportFilmBuffers::Counts after = r.renderer->viewportFilmCounts();
    EXPECT_EQ(after.conversions, shown.conversions) << "the viewport image did not change";
    EXPECT_EQ(after.outputAllocations, shown.outputAllocations);
    EXPECT_NE(moved[1], moved[0]) << "the opacity shows";

    for (std::size_t i = 0; i < moved.size(); ++i) {
        SCOPED_TRACE(i);
        Rendered fresh(path);
        fresh.load(editWith(looks[i]));
        fresh.show(viewport);
        EXPECT_EQ(moved[i], fresh.renderer->viewportProcessedImage());
    }

    // A new viewport image is converted anew.
    r.show(viewportOf(r.size(), cv::Rect(0, 0, 320, 240), {320, 240}));
    EXPECT_EQ(r.renderer->viewportFilmCounts().conversions, shown.conversions + 1);
}

TEST(Renderer, ViewportsDuringABlockedFilmStepCollapseIntoOne) {
    Rendered r(writeJpeg("collapse.jpg", 640, 480));
    r.load();
    r.probe.clear();
    Gate& film = r.probe.hold(kFilmViewport);
    r.renderer->setViewport(viewportOf(r.size(), {0, 0, 300, 200}, {150, 100}));
    film.waitForWaiting(1);
    for (int i = 1; i < 100; ++i)
        r.renderer->setViewport(viewportOf(r.size(), {i, i, 300, 200}, {150, 100}));
    film.waitForWaiting(2);
    film.open();
    waitIdle(*r.renderer);
    EXPECT_LE(r.probe.count(kCut), 3);
    EXPECT_EQ(r.renderer->viewportProcessedTag(), 100u) << "the last viewport is the one shown";
}

// A slider drag: States keep coming faster than a film run. Viewport pictures show while they
// come (a running viewport step finishes; newer States wait as one request), and when the burst
// ends both film steps' last runs are of the last State.
TEST(Renderer, ABurstOfStatesShowsViewportPicturesWhileItLastsAndEndsWithTheLastState) {
    Rendered r(writeJpeg("burst.jpg", 640, 480));
    r.load();
    r.show(r.whole({320, 240}));
    r.probe.clear();
    const int shownBefore = r.sink->counts().viewportProcessed;
    State state = filmLook();
    int inputs = 0, inputsAfterShown = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    // As fast as they can come (a film run of this small viewport takes a few milliseconds), until
    // a picture has shown and twenty more States have come.
    while (inputsAfterShown < 20 && std::chrono::steady_clock::now() < deadline) {
        state.output.opacity.value = static_cast<float>(inputs % 90);
        r.renderer->setState(state);
        ++inputs;
        if (inputsAfterShown >= 0) {
            ++inputsAfterShown;
        } else if (r.sink->counts().viewportProcessed > shownBefore) {
            inputsAfterShown = 0;
        }
        std::this_thread::yield();
    }
    ASSERT_GE(inputsAfterShown, 0) << "no viewport picture while " << inputs << " States came";
    waitIdle(*r.renderer);

    const std::vector<State> films = r.probe.filmStates();
    const std::vector<bool> background = r.probe.backgroundFilms();
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full frame" : "viewport");
        const auto last = std::find(background.rbegin(), background.rend(), full);
        ASSERT_NE(last, background.rend());
        EXPECT_EQ(films[static_cast<std::size_t>(background.rend() - last - 1)].output.opacity.value,
                  state.output.opacity.value);
    }
    // The pictures that stay are those of the last State: a renderer given only that State
    // shows the same.
    Rendered fresh(r.renderer->path());
    fresh.load(editWith(state));
    fresh.show(r.whole({320, 240}));
    EXPECT_TRUE(samePixels(r.renderer->viewportProcessedImage(), fresh.renderer->viewportProcessedImage()));
    EXPECT_TRUE(samePixels(r.renderer->fullProcessedImage(), fresh.renderer->fullProcessedImage()));

    // States that come during a run wait as one: with the run held (a loaded machine can let
    // every State of the burst end its run before the next comes), the next run films the last.
    r.probe.clear();
    Gate& held = r.probe.hold(kFilmViewport);
    state.output.opacity.value = 1.0f;
    r.renderer->setState(state);
    held.waitForWaiting(1);
    for (int i = 2; i <= 10; ++i) {
        state.output.opacity.value = static_cast<float>(i);
        r.renderer->setState(state);
    }
    held.open();
    waitIdle(*r.renderer);
    const std::vector<State> heldFilms = r.probe.filmStates();
    const std::vector<bool> heldBackground = r.probe.backgroundFilms();
    std::vector<float> viewportFilms;
    for (std::size_t i = 0; i < heldFilms.size(); ++i) {
        if (!heldBackground[i]) viewportFilms.push_back(heldFilms[i].output.opacity.value);
    }
    ASSERT_FALSE(viewportFilms.empty());
    EXPECT_LE(viewportFilms.size(), 2u) << "States that came during a run wait as one";
    EXPECT_EQ(viewportFilms.back(), 10.0f);
}

// The renderer's clock in a test's hand: it moves only when the test advances it.
struct TestClock {
    std::shared_ptr<std::atomic<std::int64_t>> ms = std::make_shared<std::atomic<std::int64_t>>(1'000'000);
    void advance(int by) const { *ms += by; }
    std::function<std::chrono::steady_clock::time_point()> hook() const {
        return [ms = ms] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms->load())); };
    }
};

// A renderer of the file on the test's clock with a film look, its whole image at 320 x 240, at rest.
struct RestingRenderer {
    RestingRenderer(const std::string& file, RendererHooks hooks, const TestClock& clock,
                    std::shared_ptr<RendererListener> listener = {})
        : path(file) {
        if (!hooks.now) hooks.now = clock.hook(); // a test's own hook reads the same clock
        renderer = Renderer::Make(path, decoder_mode::raster, std::move(listener), std::move(hooks));
        renderer->setEditSettings(editWith(filmLook()));
        waitIdle(*renderer);
        size = renderer->preparedSize();
        viewport = viewportOf(size, cv::Rect({}, size), {320, 240});
        renderer->setViewport(viewport);
        clock.advance(1000); // past the full frame's wait for rest
        waitIdle(*renderer);
    }
    // The film look at this opacity, as a slider's commit.
    void commit(float opacity) {
        state.output.opacity.value = opacity;
        renderer->setState(state);
    }
    // The viewport picture shown equals the one a renderer given only the last State shows.
    bool showsLastState() const { return showsFreshRender(renderer->viewportProcessedImage(), state, viewport); }
    // The picture equals the one a renderer given only this State shows for the viewport.
    bool showsFreshRender(const QImage& shown, const State& state, const Viewport& at) const {
        Rendered fresh(path);
        fresh.load(editWith(state));
        fresh.show(at);
        return samePixels(shown, fresh.renderer->viewportProcessedImage());
    }
    std::string path;
    std::shared_ptr<Renderer> renderer;
    cv::Size size;
    Viewport viewport;
    State state = filmLook(); // the last State committed
};

// Until `done`, on the real clock; a wait that outlasts any loaded machine fails the test (as an
// exception out of its body) instead of holding the suite until its timeout.
void pollUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            throw std::runtime_error("the renderer's steps never came to what the test waits for");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The full-size decode of a raw file waits for the canvas's film picture of the reduced image: beside
// the decode, which takes every core for seconds, the canvas's first run took four times as long.
// The clock stands still, so only the picture lets the decode go; while the canvas's run is held,
// the decode asks the schedule and waits (with it not waiting, the full image is prepared meanwhile).
TEST(Renderer, ARawFilesFullDecodeWaitsForTheCanvassFilmPictureOfTheReducedImage) {
    const TestClock clock;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread::id decodeThread;
    bool decodeAsked = false; // the full decode read the clock: it asks the schedule
    int prepared = 0;
    bool filmShownFirst = false;
    Probe probe;
    RendererHooks hooks = probe.hooks();
    hooks.stepStarting = [&, record = hooks.stepStarting](RenderSequenceId sequence, int step) {
        if (StepId{sequence, step} == kFullDecode) {
            std::lock_guard lock(mutex);
            decodeThread = std::this_thread::get_id();
        }
        record(sequence, step);
    };
    hooks.now = [&, time = clock.hook()] {
        std::lock_guard lock(mutex);
        if (std::this_thread::get_id() == decodeThread) {
            decodeAsked = true;
            changed.notify_all();
        }
        return time();
    };
    auto sink = std::make_shared<Sink>();
    sink->onPrepared = [&](Renderer& renderer) {
        std::lock_guard lock(mutex);
        if (++prepared == 1) {
            // As the view asks once it hears of the image.
            const cv::Size size = renderer.preparedSize();
            renderer.setViewport(viewportOf(size, cv::Rect({}, size), {160, 120}));
        } else {
            filmShownFirst = !renderer.viewportProcessedPicture().image.isNull();
        }
        changed.notify_all();
    };
    Gate& film = probe.hold(kFilmViewport);
    const auto renderer = Renderer::Make(test::bayerDngFixture(), decoder_mode::raw, sink, hooks);
    renderer->setEditSettings(editWith(filmLook()));
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return decodeAsked || prepared >= 2; });
        EXPECT_LT(prepared, 2) << "the full image was prepared before the canvas's first run";
    }
    film.waitForWaiting(1);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(prepared, 1) << "the full image was prepared while the canvas's first run waited";
    }
    film.open();
    sink->waitFor([](const Sink::Counts& c) { return c.prepared >= 2; });
    waitIdle(*renderer);
    std::lock_guard lock(mutex);
    EXPECT_TRUE(filmShownFirst) << "the full image was prepared before the canvas's film picture";
}

// Only a run on the device holds the full decode back past its wait: a canvas run still waiting
// for a command queue (the device being prepared) may wait for seconds, and the decode goes on once
// its own wait is over. The canvas's run is held before it takes its queue; the test's clock moves
// past the decode's wait once both wait.
TEST(Renderer, ARawFilesFullDecodeIsNotHeldByACanvasRunWaitingForItsQueue) {
    const TestClock clock;
    Gate queue;
    std::mutex mutex;
    std::condition_variable changed;
    int prepared = 0;
    Probe probe;
    RendererHooks hooks = probe.hooks();
    hooks.now = clock.hook();
    hooks.takingQueue = [&queue] { queue.pass(); };
    bool decodeWaits = false;
    hooks.awaiting = [&](render_schedule::Job job) {
        std::lock_guard lock(mutex);
        decodeWaits = decodeWaits || job == render_schedule::Job::fullDecode;
        changed.notify_all();
    };
    auto sink = std::make_shared<Sink>();
    sink->onPrepared = [&](Renderer& renderer) {
        std::lock_guard lock(mutex);
        if (++prepared == 1) {
            const cv::Size size = renderer.preparedSize();
            renderer.setViewport(viewportOf(size, cv::Rect({}, size), {160, 120}));
        }
        changed.notify_all();
    };
    const auto renderer = Renderer::Make(test::bayerDngFixture(), decoder_mode::raw, sink, hooks);
    renderer->setEditSettings(editWith(filmLook()));
    queue.waitForWaiting(1);
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return decodeWaits; });
        clock.advance(static_cast<int>(render_schedule::kCanvasFirst.count()));
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return prepared >= 2; }))
            << "the full decode waited for a canvas run not yet on the device";
    }
    queue.open();
    waitIdle(*renderer);
}

// The first step of a slider gesture after a rest is filmed reduced at once (more steps follow; a
// full-size run of it held the drag's first picture back), and the full size follows once the
// States rest; a lone commit outside a gesture is filmed at full size only. The renderer's clock
// is the test's.
TEST(Renderer, AGesturesFirstStepIsFilmedReducedAndAtFullSizeOnceItRests) {
    const std::string path = writeJpeg("gesture-step.jpg", 640, 480);
    const TestClock clock;
    std::mutex mutex;
    std::vector<bool> kept; // reduced, for each film picture kept
    Probe probe;
    RendererHooks hooks = probe.hooks();
    hooks.viewportFilmKept = [&](bool reduced) {
        std::lock_guard lock(mutex);
        kept.push_back(reduced);
    };
    RestingRenderer rested(path, hooks, clock);
    const auto keptNow = [&] {
        std::lock_guard lock(mutex);
        return kept;
    };
    const struct {
        const char* what;
        bool gestureStep;
        std::vector<bool> expected;
    } rows[] = {
        {"a gesture's first step", true, {true, false}},
        {"a lone commit", false, {false}},
    };
    float opacity = 80.0f;
    for (const auto& row : rows) {
        {
            std::lock_guard lock(mutex);
            kept.clear();
        }
        opacity -= 10.0f;
        {
            std::optional<GestureStep> step;
            if (row.gestureStep) step.emplace();
            rested.commit(opacity);
        }
        pollUntil([&] { return !keptNow().empty(); });
        clock.advance(1000); // the States rest
        waitIdle(*rested.renderer);
        EXPECT_EQ(keptNow(), row.expected) << row.what << " (true: reduced)";
        EXPECT_TRUE(rested.showsLastState()) << row.what;
    }
}

// A document left during a drag keeps no reduced picture as its filmed preview: until the drag's
// last State is filmed at full size it keeps none, then that one. The renderer's clock is the
// test's, so the drag rests only when the test says so.
TEST(Renderer, ADocumentLeftDuringADragKeepsNoReducedPictureAsItsFilmedPreview) {
    const std::string path = writeJpeg("left-during-drag.jpg", 640, 480);
    const TestClock clock;
    std::atomic<int> reducedKept{0};
    Probe probe;
    RendererHooks hooks = probe.hooks();
    hooks.viewportFilmKept = [&](bool reduced) {
        if (reduced) ++reducedKept;
    };
    RestingRenderer rested(path, hooks, clock);
    // The whole image on the canvas, named by its prepared image's number as the view names it.
    rested.viewport.prepared = rested.renderer->preparedStamp().number;
    rested.renderer->setViewport(rested.viewport);
    waitIdle(*rested.renderer);
    ASSERT_TRUE(filmed_preview::kept(*rested.renderer, editWith(rested.state)).has_value());
    {
        const GestureStep step;
        rested.commit(60.0f);
    }
    pollUntil([&] { return reducedKept.load() > 0 && rested.renderer->viewportProcessedPicture().reduced; });
    EXPECT_FALSE(filmed_preview::kept(*rested.renderer, editWith(rested.state)).has_value())
        << "the drag's reduced picture was kept as the document's filmed preview";

    clock.advance(1000); // the drag rests
    waitIdle(*rested.renderer);
    const std::optional<FilmedPreview> kept = filmed_preview::kept(*rested.renderer, editWith(rested.state));
    ASSERT_TRUE(kept.has_value()) << "no picture was kept once the drag's last State was filmed at full size";
    // The canvas's full-size picture or the whole frame's, of the drag's last State.
    Rendered fresh(path);
    fresh.load(editWith(rested.state));
    EXPECT_TRUE(rested.showsFreshRender(kept->picture, rested.state, rested.viewport) ||
                samePixels(kept->picture, fresh.renderer->fullProcessedImage()))
        << "the picture kept is not a full-size one of the drag's last State";
}

// A drag's reduced runs film one at a time: side by side each took half the machine and the drag's
// first picture came twice as late. The second job waits while the first films (held here as it
// takes the device's queue) and, once it ends, films the State of that moment: the move that came
// meanwhile is never filmed. Once the drag rests, the last State shows at full size.
TEST(Renderer, ADragsReducedRunsFilmOneAtATimeAndTheWaitingJobFilmsTheNewestState) {
    const std::string path = writeJpeg("drag-one-at-a-time.jpg", 640, 480);
    const TestClock clock;
    Gate firstRun;
    std::atomic<bool> armed{false};
    std::atomic<int> takingQueue{0}, viewportWaits{0};
    Probe probe;
    RendererHooks hooks = probe.hooks();
    hooks.takingQueue = [&] {
        if (armed && ++takingQueue == 1) firstRun.pass();
    };
    hooks.awaiting = [&](render_schedule::Job job) {
        if (armed && job == render_schedule::Job::viewport) ++viewportWaits;
    };
    RestingRenderer rested(path, hooks, clock);
    const auto step = [&](float opacity) {
        clock.advance(20);
        const GestureStep gesture;
        rested.commit(opacity);
    };

    probe.clear();
    armed = true;
    step(80.0f);
    firstRun.waitForWaiting(1);
    step(70.0f);
    pollUntil([&] { return viewportWaits.load() > 0 || takingQueue.load() > 1; });
    EXPECT_EQ(takingQueue.load(), 1) << "the drag's second reduced run was filmed beside the first";
    step(60.0f);
    firstRun.open();
    pollUntil([&] { return probe.filmStates().size() >= 2; });
    const std::vector<State> films = probe.filmStates();
    EXPECT_EQ(films[0].output.opacity.value, 80.0f);
    EXPECT_EQ(films[1].output.opacity.value, 60.0f) << "the waiting job did not film the newest State";
    clock.advance(1000); // the States rest
    waitIdle(*rested.renderer);
    armed = false;
    for (const State& film : probe.filmStates()) {
        EXPECT_NE(film.output.opacity.value, 70.0f) << "a State passed over while a run filmed was filmed";
    }
    EXPECT_TRUE(rested.showsLastState());
}

// A drag whose moves come faster than its reduced runs film never starves the canvas: each run goes
// on to its picture however many moves came meanwhile, and the next run films the move of the
// moment the one before ended, at once, though the States never rest. Each run is held here as it
// takes the device's queue until three more moves have come.
TEST(Renderer, ADragFasterThanItsRunsShowsAPictureAtEachRunsEnd) {
    const std::string path = writeJpeg("drag-faster-than-runs.jpg", 640, 480);
    const TestClock clock;
    struct Runs {
        std::mutex mutex;
        std::condition_variable changed;
        int arrived = 0; // runs come to the device's queue
        int let = 0;     // runs let through
        void letThrough(int runs) {
            std::lock_guard lock(mutex);
            let = runs;
            changed.notify_all();
        }
    } runs;
    std::atomic<bool> armed{false};
    std::atomic<int> reducedKept{0}, fullKept{0}, viewportWaits{0};
    Probe probe;
    RendererHooks hooks = probe.hooks();
    hooks.takingQueue = [&] {
        if (!armed) return;
        std::unique_lock lock(runs.mutex);
        const int run = ++runs.arrived;
        runs.changed.notify_all();
        runs.changed.wait(lock, [&] { return runs.let >= run; });
    };
    hooks.viewportFilmKept = [&](bool reduced) {
        if (armed) ++(reduced ? reducedKept : fullKept);
    };
    hooks.awaiting = [&](render_schedule::Job job) {
        if (armed && job == render_schedule::Job::viewport) ++viewportWaits;
    };
    RestingRenderer rested(path, hooks, clock);
    const struct LetAllThrough {
        Runs& runs;
        ~LetAllThrough() { runs.letThrough(1 << 20); }
    } letAll{runs};
    const auto awaitArrived = [&](int run) {
        std::unique_lock lock(runs.mutex);
        if (!runs.changed.wait_for(lock, std::chrono::seconds(300), [&] { return runs.arrived >= run; }))
            throw std::runtime_error("run " + std::to_string(run) + " never came to the device's queue");
    };
    float opacity = 90.0f;
    const auto move = [&] {
        clock.advance(20);
        const GestureStep gesture;
        rested.commit(opacity -= 1.0f);
    };

    constexpr int kRuns = 4;
    std::vector<float> expected; // the State each run films: the move of the moment it began
    probe.clear();
    armed = true;
    move();
    expected.push_back(opacity);
    for (int run = 1; run <= kRuns; ++run) {
        awaitArrived(run);
        for (int i = 0; i < 3; ++i) move();
        // The other job has taken on a move and waits for this run (a job that took the moves only
        // after this run ended would film them however the schedule ruled).
        pollUntil([&] { return viewportWaits.load() >= run; });
        runs.letThrough(run);
        if (run < kRuns) expected.push_back(opacity);
        awaitArrived(run + 1); // the waiting job's run: it comes only once this one has ended
        EXPECT_EQ(reducedKept.load(), run) << "run " << run << " ended without a picture while the drag went on";
    }
    std::vector<float> filmed;
    for (const State& film : probe.filmStates()) filmed.push_back(film.output.opacity.value);
    filmed.resize(std::min(filmed.size(), expected.size()));
    EXPECT_EQ(filmed, expected) << "a run did not film the newest move";
    clock.advance(1000); // the States rest
    runs.letThrough(1 << 20);
    waitIdle(*rested.renderer);
    armed = false;
    EXPECT_EQ(fullKept.load(), 1) << "the drag's last State was not filmed at full size once it rested";
    EXPECT_TRUE(rested.showsLastState());
}

// The two viewport jobs of a drag finish out of order: a full-size run (of an older State) is kept
// first and a reduced run (of a newer one) after it, but the full-size job goes on only once the
// reduced job has asked for the full-size run that follows the drag. That run still comes, and
// the picture that stays is the last State's at full size. The renderer's clock is the test's.
TEST(Renderer, AReducedPictureKeptWhileAnOlderFullSizeJobFinishesIsStillFollowedByAFullSizeRun) {
    const std::string path = writeJpeg("drag-order.jpg", 640, 480);
    const TestClock clock;
    Gate keptFull; // the first full-size image kept after arming waits here
    std::atomic<bool> armed{false};
    std::atomic<int> reducedKept{0};
    Probe probe;
    RendererHooks hooks = probe.hooks();
    hooks.viewportFilmKept = [&](bool reduced) {
        if (reduced) {
            ++reducedKept;
        } else if (armed.exchange(false)) {
            keptFull.pass();
        }
    };
    RestingRenderer rested(path, hooks, clock);
    const auto& renderer = rested.renderer;

    const auto commit = [&](float opacity) { rested.commit(opacity); };
    probe.clear();
    armed = true;
    Gate& film = probe.hold(kFilmViewport);
    film.open();
    commit(80.0f); // job A: at rest before it, a full-size run
    keptFull.waitForWaiting(1);
    film.close();
    clock.advance(20);
    commit(70.0f); // job B waits at its film step
    film.waitForWaiting(1);
    clock.advance(20);
    commit(60.0f); // a stream: B runs reduced, with this newest State
    film.open();
    // B kept its reduced image and went on to its picture step: it has asked for the full-size run.
    pollUntil([&] { return reducedKept.load() > 0 && probe.count(kFilmViewportPicture) > 0; });
    keptFull.open(); // A goes on after it
    pollUntil([&] { return probe.count(kFilmViewportPicture) >= 2; });
    clock.advance(1000); // the States rest
    waitIdle(*renderer);

    EXPECT_TRUE(rested.showsLastState())
        << "the reduced picture stayed";
}

// The run owed after a drag may take the place of a waiting request of a newer State (both start
// at the film step). When the other job keeps a full-size picture of a State between the two
// before that run looks, the picture shown is full-size but not of the last State: the run owed
// after the drag must film the last State then, not end because the picture is full-size.
// Job A (full size) and job B (reduced) wait at their film steps in turn; the renderer's clock
// is the test's.
TEST(Renderer, TheRunAfterADragFilmsTheLastStateWhenAnOlderFullSizePictureWasKeptMeanwhile) {
    const std::string path = writeJpeg("drag-displaced.jpg", 640, 480);
    const TestClock clock;
    Gate startA, startB;      // each job at the start of its film step, before it chooses its size
    Gate readA;               // A once it has read its State
    Gate keptA, keptB;        // each job once its image is kept
    std::atomic<bool> armed{false};
    std::atomic<int> arrivals{0};
    std::mutex threadMutex;
    std::thread::id threadA;
    const auto onA = [&] {
        std::lock_guard lock(threadMutex);
        return std::this_thread::get_id() == threadA;
    };
    Probe probe;
    RendererHooks hooks = probe.hooks();
    hooks.stepStarting = [&, record = hooks.stepStarting](RenderSequenceId sequence, int step) {
        record(sequence, step);
        if (!armed || sequence != RenderSequenceId::viewport || step != 7) return;
        const int arrival = ++arrivals;
        if (arrival == 1) {
            {
                std::lock_guard lock(threadMutex);
                threadA = std::this_thread::get_id();
            }
            startA.pass();
        } else if (arrival == 2) {
            startB.pass();
        }
    };
    hooks.makeProcessor = [&, make = hooks.makeProcessor] {
        if (armed && onA()) readA.pass();
        return make();
    };
    hooks.viewportFilmKept = [&](bool reduced) {
        if (!armed) return;
        if (reduced) {
            keptB.pass();
        } else if (onA()) {
            keptA.pass();
        }
    };
    RestingRenderer rested(path, hooks, clock);
    const auto& renderer = rested.renderer;

    const auto commit = [&](float opacity) { rested.commit(opacity); };
    probe.clear();
    armed = true;
    commit(90.0f); // job A
    startA.waitForWaiting(1);
    clock.advance(20);
    commit(80.0f); // job B
    startB.waitForWaiting(1);
    startB.open(); // a stream: B films this State reduced
    keptB.waitForWaiting(1);
    clock.advance(20);
    commit(70.0f); // both jobs busy: this one waits
    clock.advance(1000); // the States rest: A films at full size
    startA.open();
    readA.waitForWaiting(1); // A has read the waiting State
    clock.advance(20);
    commit(60.0f); // the last State waits in its place
    clock.advance(1000);
    readA.open();
    keptA.waitForWaiting(1); // A's full-size picture of the State before the last is kept
    keptB.open();            // B asks for the run owed after its reduced picture, in the waiting one's place
    pollUntil([&] { return probe.count(kFilmViewportPicture) > 0; });
    keptA.open();
    armed = false;
    waitIdle(*renderer);

    EXPECT_TRUE(rested.showsLastState())
        << "the picture of the last State never came";
}

// Both viewport jobs of a drag keep a reduced picture and each asks for the full-size run owed
// after it. A's job takes its own request on and waits for the States to rest; B's request, pushed
// while both jobs run, waits for a job. Here A's job reads the inputs before B asks and reads them
// again only once B's job has taken that request on itself (A's job reads the clock meanwhile),
// so it never sees it waiting: both jobs wait for the rest, each with the run owed. When they rest
// the last State is filmed at full size once, not by both jobs side by side (the settled picture
// would take twice as long): the first job to come to it is held at its film step until the other
// has decided. Jobs A and B wait at their film steps in turn; the renderer's clock is the test's.
TEST(Renderer, TheRunOwedAfterADragIsFilmedOnceWhenBothJobsAskedForIt) {
    const std::string path = writeJpeg("drag-twice.jpg", 640, 480);
    const TestClock clock;
    Gate startA, startB, firstOwedRun, aLooksAgain;
    std::atomic<bool> armed{false};
    std::atomic<int> arrivals{0}, reducedKept{0}, fullKept{0}, awaitingRest{0};
    std::mutex threadMutex;
    std::thread::id aWaits; // the job that first waits with the run owed
    Probe probe;
    RendererHooks hooks = probe.hooks();
    hooks.stepStarting = [&, record = hooks.stepStarting](RenderSequenceId sequence, int step) {
        record(sequence, step);
        if (!armed || sequence != RenderSequenceId::viewport || step != 7) return;
        const int arrival = ++arrivals;
        if (arrival == 1) startA.pass();
        if (arrival == 2) startB.pass();
        if (arrival == 3) firstOwedRun.pass();
    };
    hooks.viewportFilmKept = [&](bool reduced) {
        if (armed) ++(reduced ? reducedKept : fullKept);
    };
    hooks.awaiting = [&](render_schedule::Job job) {
        if (!armed || job != render_schedule::Job::runAfterDrag) return;
        if (++awaitingRest == 1) {
            std::lock_guard lock(threadMutex);
            aWaits = std::this_thread::get_id();
        }
    };
    hooks.now = [&, time = clock.hook()] {
        bool onA = false;
        {
            std::lock_guard lock(threadMutex);
            onA = aWaits == std::this_thread::get_id();
        }
        if (onA && awaitingRest.load() == 1) aLooksAgain.pass();
        return time();
    };
    RestingRenderer rested(path, hooks, clock);
    const auto& renderer = rested.renderer;

    probe.clear();
    armed = true;
    rested.commit(80.0f); // job A
    startA.waitForWaiting(1);
    clock.advance(20);
    rested.commit(70.0f); // job B: a stream, both run reduced
    startB.waitForWaiting(1);
    startA.open(); // A keeps its reduced picture, shows it and waits with its run owed after the drag
    pollUntil([&] {
        return reducedKept.load() == 1 && probe.count(kFilmViewportPicture) == 1 && awaitingRest.load() == 1;
    });
    aLooksAgain.waitForWaiting(1);
    startB.open(); // so does B, with its own request, on its own job
    pollUntil([&] {
        return reducedKept.load() == 2 && probe.count(kFilmViewportPicture) == 2 && awaitingRest.load() == 2;
    });
    aLooksAgain.open();
    clock.advance(1000); // the States rest
    firstOwedRun.waitForWaiting(1);
    // The other job gives way (its job ends) or films the run owed once more.
    pollUntil([&] {
        return arrivals.load() == 4 ||
               renderer->waitUntilRunning(RenderSequenceId::viewport, 1, std::chrono::steady_clock::now());
    });
    firstOwedRun.open();
    waitIdle(*renderer);
    armed = false;

    EXPECT_EQ(fullKept.load(), 1) << "no full-size picture of the last State was kept";
    EXPECT_EQ(probe.count(kFilmViewport), 3) << "the run owed after the drag was filmed by both jobs";
    EXPECT_TRUE(rested.showsLastState());
}

// A job reads the State inputs' times and the State it films in one reading. A State input that
// comes while the job judges whether the States stream (here: as it reads the clock) is none of
// this job's: it films at full size the lone State it judged, and the next State (a drag's second
// move, 20 ms later) is filmed reduced by its own job. Read apart, the job judged the lone State
// and filmed the drag's at full size, holding the machine while the drag went on.
TEST(Renderer, AJobFilmsTheStateOfTheReadingThatChoseItsSize) {
    const std::string path = writeJpeg("one-reading.jpg", 640, 480);
    const TestClock clock;
    std::atomic<bool> armed{false}, moved{false};
    std::mutex threadMutex;
    std::thread::id judging; // the first job at its film step once armed
    std::future<void> nextMove;
    RestingRenderer* rested = nullptr;
    Probe probe;
    RendererHooks hooks = probe.hooks();
    hooks.stepStarting = [&, record = hooks.stepStarting](RenderSequenceId sequence, int step) {
        record(sequence, step);
        if (!armed || sequence != RenderSequenceId::viewport || step != 7) return;
        std::lock_guard lock(threadMutex);
        if (judging == std::thread::id()) judging = std::this_thread::get_id();
    };
    hooks.now = [&, time = clock.hook()] {
        bool onJudging = false;
        {
            std::lock_guard lock(threadMutex);
            onJudging = judging != std::thread::id() && judging == std::this_thread::get_id();
        }
        if (onJudging && !moved.exchange(true)) {
            nextMove = std::async(std::launch::async, [&] {
                clock.advance(20);
                rested->commit(70.0f);
            });
            // At once, unless the job holds the inputs' lock while it reads the clock.
            nextMove.wait_for(std::chrono::seconds(10));
        }
        return time();
    };
    RestingRenderer resting(path, hooks, clock);
    rested = &resting;
    probe.clear();
    armed = true;
    resting.commit(80.0f); // after the rest: a lone State
    // Both jobs film before the States rest; the run owed after the drag waits for the rest.
    pollUntil([&] { return probe.filmStates().size() >= 2 && probe.count(kFilmViewportPicture) >= 2; });
    nextMove.wait();
    const std::vector<State> states = probe.filmStates();
    const std::vector<std::uint64_t> widths = probe.filmWidths();
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (widths[i] == 320) {
            EXPECT_EQ(states[i].output.opacity.value, 80.0f) << "a full-size run filmed the drag's second move";
        } else if (widths[i] > 0) {
            EXPECT_EQ(states[i].output.opacity.value, 70.0f) << "a reduced run filmed the lone State";
        }
    }
    clock.advance(1000);
    waitIdle(*resting.renderer);
    EXPECT_TRUE(resting.showsLastState());
}

// The run owed after a drag may film the drag's last State at full size while the job of that
// State still films it reduced (it read the States while they streamed; the run owed read them at
// rest). That job was pushed later, but its reduced picture ranks below the full-size one of the
// same State: it is dropped, and the full-size picture stays. Kept, it would stay for good: the
// run it asks for finds the run owed for that State claimed already. Job A films a lone State,
// job B the drag's next one reduced and asks for the run owed; job R of the drag's last State is
// held once it has read its State.
TEST(Renderer, AReducedPictureNeverReplacesTheFullSizePictureOfItsState) {
    const std::string path = writeJpeg("reduced-after-full.jpg", 640, 480);
    const TestClock clock;
    Gate heldR;
    std::atomic<bool> armed{false}, holdNext{false};
    std::atomic<int> reducedKept{0}, fullKept{0};
    Probe probe;
    RendererHooks hooks = probe.hooks();
    hooks.makeProcessor = [&, make = hooks.makeProcessor] {
        if (holdNext.exchange(false)) heldR.pass();
        return make();
    };
    hooks.viewportFilmKept = [&](bool reduced) {
        if (armed) ++(reduced ? reducedKept : fullKept);
    };
    RestingRenderer rested(path, hooks, clock);
    probe.clear();
    armed = true;
    rested.commit(90.0f); // A: a lone State, at full size
    pollUntil([&] { return fullKept.load() == 1 && probe.count(kFilmViewportPicture) == 1; });
    clock.advance(20);
    rested.commit(80.0f); // B: a stream, reduced; asks for the run owed, which waits for the rest
    pollUntil([&] { return reducedKept.load() == 1 && probe.count(kFilmViewportPicture) == 2; });
    // The jobs that ended leave their places: R's job starts beside the one of the run owed.
    ASSERT_TRUE(rested.renderer->waitUntilRunning(RenderSequenceId::viewport, 1,
                                                  std::chrono::steady_clock::now() + std::chrono::seconds(300)));
    holdNext = true;
    clock.advance(20);
    rested.commit(70.0f); // R: a stream, reduced
    heldR.waitForWaiting(1);
    clock.advance(1000); // the States rest: the run owed films the last State at full size
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fullKept.load() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(fullKept.load(), 2) << "the run owed after the drag did not film beside the last State's job";
    heldR.open(); // R's reduced picture of the same State comes last
    // R's job ends, or keeps its picture and waits with one more run owed for a rest that the
    // test's clock does not bring.
    pollUntil([&] {
        return reducedKept.load() == 2 ||
               rested.renderer->waitUntilRunning(RenderSequenceId::viewport, 0, std::chrono::steady_clock::now());
    });
    EXPECT_FALSE(rested.renderer->viewportProcessedPicture().reduced) << "the reduced picture replaced the full-size one";
    clock.advance(1000);
    waitIdle(*rested.renderer);
    armed = false;
    EXPECT_TRUE(rested.showsLastState());
}

// The canvas's own work goes before background launches (the presets' thumbnails, the histogram,
// whole frames): while a new image is prepared for it and while its viewport is cut, shown and
// filmed, an interactive scope is open, so a background run's next kernel waits
// (launch_priority). Were only the film run interactive, an undo of a crop would wait behind the
// thumbnails' and the whole frame's kernels queued while its image was prepared and cut.
TEST(Renderer, BackgroundLaunchesWaitWhileTheCanvasIsPreparedCutAndFilmed) {
    const std::string path = writeJpeg("canvas-first.jpg", 640, 480);
    Rendered r(path);
    r.load();
    const Viewport whole = r.whole({320, 240});
    r.show(whole);
    ASSERT_FALSE(launch_priority::interactive_open());
    State state = filmLook();
    struct Held {
        StepId step;
        std::function<void()> input;
    };
    const Held held[] = {
        {kCrop, [&] { r.renderer->setCrop(r.renderer->editSettings().crop); }},
        {kPrepare, [&] { r.renderer->setSource(r.renderer->editSettings().source); }},
        {kCut, [&] { r.renderer->setViewport(whole); }},
        {kCutPicture, [&] { r.renderer->setViewport(whole); }},
        {kFilmViewport, [&] {
             state.output.opacity.value -= 10.0f;
             r.renderer->setState(state);
         }},
    };
    for (const Held& h : held) {
        Gate& gate = r.probe.hold(h.step);
        h.input();
        gate.waitForWaiting(1);
        EXPECT_TRUE(launch_priority::interactive_open())
            << "background launches go on while the canvas's job is at step " << h.step.second;
        gate.open();
        waitIdle(*r.renderer);
        EXPECT_FALSE(launch_priority::interactive_open()) << "after step " << h.step.second;
    }
}

// During a drag the reduced runs take a smaller fraction of the output where one takes longer than
// the frame budget (a slow or busy machine), and the largest again where they are quick. The film
// runs' time is the test's clock, moved on inside each run.
TEST(Renderer, ReducedRunsShrinkWhenSlowAndGrowBackWhenQuick) {
    const std::string path = writeJpeg("drag-scale.jpg", 640, 480);
    const TestClock clock;
    std::atomic<int> runTakes{0};
    Probe probe;
    RendererHooks hooks = probe.hooks();
    // A reduced run (narrower than the 320-pixel viewport) takes its time on the clock; a second one
    // of the same step, running beside it, sees that time too.
    probe.filmStarting = [&](std::uint64_t width) {
        if (width > 0 && width < 320) clock.advance(runTakes.exchange(0)); // the first of a step only
    };
    RestingRenderer rested(path, hooks, clock);
    ASSERT_EQ(rested.renderer->dragScale(), Renderer::kDragScale);
    struct Step {
        int takes;          // ms of the clock a film run takes
        double scaleAfter;  // the fraction of the next reduced run
    };
    // 480 ms at a half: a quarter would have taken 120; then 30 ms at a quarter: a half again.
    const Step steps[] = {{480, 0.25}, {30, 0.5}, {4000, Renderer::kSmallestDragScale}};
    float opacity = 90.0f;
    for (const Step& step : steps) {
        const double before = rested.renderer->dragScale();
        runTakes = step.takes;
        probe.clear();
        // Two inputs 20 ms apart: a stream, the second one's run is reduced. The second comes once
        // the first's job has filmed, so that it cannot give way to it on a busy machine.
        const auto untilFilmed = [&](int runs) {
            pollUntil([&] {
                const int filmed = probe.count(kFilmViewport);
                return filmed >= runs && probe.count(kFilmViewportPicture) >= filmed;
            });
        };
        clock.advance(20);
        rested.commit(opacity -= 5.0f);
        untilFilmed(1);
        clock.advance(20);
        rested.commit(opacity -= 5.0f);
        // Its job filmed and went on to its picture (the run owed after the drag waits for the rest
        // before its film step).
        untilFilmed(2);
        runTakes = 0;
        clock.advance(1000);
        waitIdle(*rested.renderer);
        std::vector<std::uint64_t> reduced = probe.filmWidths();
        std::erase_if(reduced, [](std::uint64_t width) { return width == 0 || width == 320; });
        ASSERT_FALSE(reduced.empty()) << "no reduced run";
        EXPECT_EQ(reduced.front(), static_cast<std::uint64_t>(std::lround(320 * before))) << "the reduced run's width";
        EXPECT_NEAR(rested.renderer->dragScale(), step.scaleAfter, 1e-9) << "after a run of " << step.takes << " ms";
    }
}

// The reduced runs of a drag take their sizes from a fixed ladder: runs a little slower or quicker
// than the one before keep its size (and with it the intermediates and images of that size), the
// smallest step is the floor and nothing goes above the largest.
TEST(Renderer, ReducedRunScalesAreStepsOfOneLadder) {
    const double quarterStop = std::pow(2.0, -0.25);
    struct Case {
        double fitted;
        double step;
    };
    const Case cases[] = {
        {2.0, Renderer::kDragScale},
        {Renderer::kDragScale, Renderer::kDragScale},
        {0.49, Renderer::kDragScale * quarterStop},
        {0.43, Renderer::kDragScale * quarterStop},
        {Renderer::kDragScale * quarterStop, Renderer::kDragScale * quarterStop},
        {0.40, Renderer::kDragScale * quarterStop * quarterStop},
        {0.36, Renderer::kDragScale * quarterStop * quarterStop},
        {0.30, Renderer::kDragScale * std::pow(quarterStop, 3)},
        {0.26, Renderer::kSmallestDragScale},
        {0.1, Renderer::kSmallestDragScale},
        {0.0, Renderer::kSmallestDragScale},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Renderer::dragScaleStep(c.fitted), c.step, 1e-9) << "fitted " << c.fitted;
}

// A drag that begins while a full-size run of the State before it is under way: that run ends
// early (on a slow machine it would hold the machine for seconds while the drag's reduced runs
// wait) and keeps no picture; the reduced runs of the drag show, and once the States rest the
// last one is filmed at full size. Job A (full size, held once it has made its processor) and
// job B (held at its film step); the renderer's clock is the test's.
TEST(Renderer, AFullSizeRunUnderWayWhenADragBeginsEndsEarlyForTheDragsReducedRuns) {
    const std::string path = writeJpeg("drag-begins.jpg", 640, 480);
    const TestClock clock;
    Gate madeA, startB;
    std::atomic<bool> armed{false};
    std::atomic<int> arrivals{0}, made{0}, reducedKept{0}, fullKept{0};
    Probe probe;
    RendererHooks hooks = probe.hooks();
    hooks.stepStarting = [&, record = hooks.stepStarting](RenderSequenceId sequence, int step) {
        record(sequence, step);
        if (armed && sequence == RenderSequenceId::viewport && step == 7 && ++arrivals == 2) startB.pass();
    };
    hooks.makeProcessor = [&, make = hooks.makeProcessor] {
        if (armed && ++made == 1) madeA.pass();
        return make();
    };
    hooks.viewportFilmKept = [&](bool reduced) {
        if (armed) ++(reduced ? reducedKept : fullKept);
    };
    RestingRenderer rested(path, hooks, clock);
    armed = true;
    rested.commit(80.0f); // at rest: job A films at full size
    madeA.waitForWaiting(1);
    clock.advance(20);
    rested.commit(70.0f); // the drag begins: job B
    startB.waitForWaiting(1);
    clock.advance(20);
    rested.commit(60.0f); // waits for a job
    madeA.open();         // A goes on into its film, now stale
    startB.open();
    pollUntil([&] { return reducedKept.load() > 0; });
    EXPECT_EQ(fullKept.load(), 0) << "the full-size run of the State before the drag went on to its end";
    clock.advance(1000); // the States rest
    waitIdle(*rested.renderer);
    armed = false;
    EXPECT_EQ(fullKept.load(), 1) << "the last State was not filmed at full size once";
    EXPECT_TRUE(rested.showsLastState());
}

// A whole-frame run of one State under way when the next State comes ends early and tells no
// picture: the viewport run of the new State asks for the whole frame again, and that run's
// picture is the one told. The whole frame is held once it has read its State.
TEST(Renderer, AWholeFrameRunGivesWayToTheNextStateAndTellsOnlyItsPicture) {
    const std::string path = writeJpeg("frame-gives-way.jpg", 640, 480);
    const TestClock clock;
    Gate wholeFrame;
    std::atomic<bool> armed{false};
    Probe probe;
    RendererHooks hooks = probe.hooks();
    hooks.makeProcessor = [&, make = hooks.makeProcessor] {
        if (armed && launch_priority::is_background_thread() && armed.exchange(false)) wholeFrame.pass();
        return make();
    };
    std::mutex toldMutex;
    std::vector<std::uint64_t> told; // the State number of each whole frame told
    const auto sink = std::make_shared<Sink>();
    RestingRenderer rested(path, hooks, clock, sink);
    sink->onFullProcessed = [&](Renderer& r) {
        std::lock_guard lock(toldMutex);
        told.push_back(r.fullProcessedPicture().state);
    };
    armed = true;
    rested.commit(80.0f);
    clock.advance(1000); // the State rests: the whole frame of this State begins
    wholeFrame.waitForWaiting(1);
    Gate& viewportFilm = probe.hold(kFilmViewport); // the new State's viewport run asks for nothing yet
    clock.advance(20);
    rested.commit(60.0f);
    viewportFilm.waitForWaiting(1);
    const int ended = probe.backgroundRunsEnded.load();
    wholeFrame.open();
    pollUntil([&] { return probe.backgroundRunsEnded.load() > ended; });
    viewportFilm.open();
    clock.advance(1000);
    waitIdle(*rested.renderer);
    std::lock_guard lock(toldMutex);
    ASSERT_FALSE(told.empty()) << "no whole frame was told";
    EXPECT_EQ(told.size(), 1u) << "the whole frame of the State before the last went on to its end";
    const Renderer::TaggedPicture shown = rested.renderer->fullProcessedPicture();
    EXPECT_EQ(told.back(), shown.state);
    EXPECT_EQ(shown.state, rested.renderer->viewportProcessedPicture().state) << "not the last State's frame";
}

// A whole-frame run under way when a film run of the canvas begins (here of a new viewport of the
// same State: a pan) gives way at its next turn instead of waiting beside it with its source and
// intermediates: the canvas's run asks for the frame again when it ends, so nothing of it would be
// shown. Nothing is told while the canvas films; the frame asked for again is told after it.
TEST(Renderer, AWholeFrameRunGivesWayToAFilmRunOfTheCanvasAndIsFilmedAfterIt) {
    const std::string path = writeJpeg("frame-gives-way-to-canvas.jpg", 640, 480);
    const TestClock clock;
    Gate wholeFrame; // the whole frame as it makes its processor
    Gate canvas;     // the canvas's film run as it makes its processor
    std::atomic<bool> frameArmed{false};
    std::atomic<bool> canvasArmed{false};
    Probe probe;
    RendererHooks hooks = probe.hooks();
    hooks.makeProcessor = [&, make = hooks.makeProcessor] {
        const bool background = launch_priority::is_background_thread();
        if (background && frameArmed.exchange(false)) wholeFrame.pass();
        if (!background && canvasArmed.exchange(false)) canvas.pass();
        return make();
    };
    std::mutex toldMutex;
    int told = 0;
    const auto sink = std::make_shared<Sink>();
    RestingRenderer rested(path, hooks, clock, sink);
    sink->onFullProcessed = [&](Renderer&) {
        std::lock_guard lock(toldMutex);
        ++told;
    };
    const auto toldNow = [&] {
        std::lock_guard lock(toldMutex);
        return told;
    };
    frameArmed = true;
    rested.commit(80.0f);
    clock.advance(1000); // the State rests: its whole frame begins
    wholeFrame.waitForWaiting(1);
    canvasArmed = true;
    rested.renderer->setViewport(viewportOf(rested.size, cv::Rect(0, 0, rested.size.width / 2, rested.size.height / 2),
                                            {320, 240}));
    canvas.waitForWaiting(1); // the canvas films
    const int toldBefore = toldNow();
    const int ended = probe.backgroundRunsEnded.load();
    const int gaveWay = probe.backgroundRunsGaveWay.load();
    wholeFrame.open();
    pollUntil([&] { return probe.backgroundRunsEnded.load() > ended; });
    EXPECT_EQ(probe.backgroundRunsGaveWay.load(), gaveWay + 1) << "the whole frame went on beside the canvas's film run";
    EXPECT_EQ(toldNow(), toldBefore);
    canvas.open();
    clock.advance(1000);
    waitIdle(*rested.renderer);
    EXPECT_GT(toldNow(), toldBefore) << "no whole frame followed the canvas's run";
    EXPECT_EQ(rested.renderer->fullProcessedPicture().state, rested.renderer->viewportProcessedPicture().state);
}

// A new prepared image (here of another source profile) while a film run of the canvas is under way
// over the image before: that run holds the machine until it ends, so the new image's whole frame
// waits for it as for any canvas run, rather than film beside it with its source and intermediates.
// The canvas's run is held as it makes its processor and the new image's viewport at its cut; the
// whole frame asks, is told to wait, and the clock passes its wait for the canvas's picture. It
// films once the canvas's run has ended.
TEST(Renderer, ANewImagesWholeFrameWaitsForTheCanvasRunOfTheImageBefore) {
    const std::string path = writeJpeg("frame-waits-for-older-canvas.jpg", 640, 480);
    const TestClock clock;
    Gate canvas; // the canvas's film run as it makes its processor
    std::atomic<bool> canvasArmed{false};
    std::atomic<bool> frameArmed{false}; // set as the new image's whole frame begins
    std::atomic<bool> frameWaits{false};
    std::atomic<std::thread::id> frameThread{};
    std::atomic<int> frameClockReads{0};
    Probe probe;
    RendererHooks hooks = probe.hooks();
    hooks.makeProcessor = [&, make = hooks.makeProcessor] {
        if (!launch_priority::is_background_thread() && canvasArmed.exchange(false)) canvas.pass();
        return make();
    };
    hooks.stepStarting = [&, record = hooks.stepStarting](RenderSequenceId sequence, int step) {
        if (frameArmed && StepId{sequence, step} == kFullPicture) frameThread = std::this_thread::get_id();
        record(sequence, step);
    };
    hooks.awaiting = [&](render_schedule::Job job) {
        if (job == render_schedule::Job::wholeFrame && frameThread.load() == std::this_thread::get_id())
            frameWaits = true;
    };
    hooks.now = [&, read = clock.hook()] {
        if (frameThread.load() == std::this_thread::get_id()) ++frameClockReads;
        return read();
    };
    RestingRenderer rested(path, hooks, clock);
    canvasArmed = true;
    rested.commit(80.0f);
    canvas.waitForWaiting(1); // the canvas films the image before
    Gate& cut = probe.hold(kCut);
    probe.clear();
    frameArmed = true;
    rested.renderer->setSource(SourceSettings{"Display P3"});
    pollUntil([&] { return frameWaits.load(); });
    clock.advance(5000); // past the States' rest and the frame's wait for the canvas's picture
    // A job that asks the schedule reads the clock once per question: by the third reading since the
    // advance, one question saw it, and a whole frame told to film would have begun its step.
    const int reads = frameClockReads.load();
    pollUntil([&] { return frameClockReads.load() >= reads + 3 || probe.count(kFilmFull) > 0; });
    EXPECT_EQ(probe.count(kFilmFull), 0)
        << "the new image's whole frame began beside the canvas's run of the image before";
    canvas.open();
    cut.open();
    clock.advance(1000);
    waitIdle(*rested.renderer);
    EXPECT_GT(probe.count(kFilmFull), 0) << "no whole frame followed the canvas's run";
    EXPECT_EQ(rested.renderer->fullProcessedPicture().tag, rested.renderer->preparedStamp().number);
}

// What the device's queues keep unused for their next runs (the canvas's intermediates) goes before a
// whole frame is filmed: kept, it would lie idle beside the frame's own intermediates. Here it is
// kept on a queue the test holds, so that the frame's run takes another.
TEST(Renderer, AWholeFrameRunFirstReleasesWhatTheDevicesQueuesKeepUnused) {
    Rendered r(writeJpeg("kept-unused.jpg", 640, 480));
    r.load();
    const CommandQueueLease held;
    ASSERT_NE(held.get(), nullptr);
    MemoryPool& pool = MemoryPool::instance();
    TextureDesc desc;
    desc.width = 61; // a size no stage asks for
    desc.height = 67;
    pool.texture(held.get(), desc).reset();
    const MemoryPool::Stats kept = pool.stats(held.get());
    const int before = r.sink->counts().fullProcessed;
    r.renderer->setState(filmLook());
    r.sink->waitFor([&](const Sink::Counts& c) { return c.fullProcessed > before; });
    waitIdle(*r.renderer);
    // Asked for again: made anew, not handed back from what the queue kept.
    pool.texture(held.get(), desc).reset();
    EXPECT_EQ(pool.stats(held.get()).reuses, kept.reuses) << "memory a queue kept unused stayed through the whole frame";
    EXPECT_EQ(pool.stats(held.get()).allocations, kept.allocations + 1);
}

// A run asked for behind a reduced one (after a drag) keeps the viewport of that drag, but by the
// time it runs the view may have asked for another viewport (an undo that changed the crop): the
// newer viewport's picture is the one that stays, whichever job stores last. The old viewport's
// run stores its reduced picture again as its own, later than the new viewport's job began; it
// must not take the place of the new viewport's picture. The renderer's clock is the test's.
TEST(Renderer, APictureOfANewerViewportIsNeverReplacedByARunAskedForAnOlderOne) {
    const std::string path = writeJpeg("newer-viewport.jpg", 640, 480);
    const TestClock clock;
    Gate keptReduced; // the reduced run of the drag waits here once its image is kept
    Gate filmOfNewer; // the new viewport's film step waits here
    std::atomic<bool> holdReduced{false}, holdFilm{false};
    Probe probe;
    RendererHooks hooks = probe.hooks();
    hooks.stepStarting = [&, record = hooks.stepStarting](RenderSequenceId sequence, int step) {
        record(sequence, step);
        if (sequence == RenderSequenceId::viewport && step == 7 && holdFilm.exchange(false)) filmOfNewer.pass();
    };
    hooks.viewportFilmKept = [&](bool reduced) {
        if (reduced && holdReduced.exchange(false)) keptReduced.pass();
    };
    const auto sink = std::make_shared<Sink>();
    RestingRenderer rested(path, hooks, clock, sink);
    const auto& renderer = rested.renderer;
    const cv::Size size = rested.size;

    const State& state = rested.state;
    rested.commit(80.0f); // a full-size run: the input before it is long past
    sink->waitFor([](const Sink::Counts& c) { return c.viewportProcessed >= 2; });
    clock.advance(20);
    holdReduced = true;
    rested.commit(60.0f); // two inputs 20 ms apart: a stream, the run is reduced
    keptReduced.waitForWaiting(1);

    clock.advance(1000); // the States rest: the newer viewport's run and the one after the drag are full-size
    holdFilm = true;
    const Viewport newer = viewportOf(size, {40, 30, 400, 300}, {300, 225});
    const std::uint64_t newerTag = renderer->setViewport(newer);
    filmOfNewer.waitForWaiting(1);
    const int before = sink->counts().viewportProcessed;
    keptReduced.open(); // the reduced run shows its picture, and the run after the drag follows it
    sink->waitFor([&](const Sink::Counts& c) { return c.viewportProcessed >= before + 2; });
    filmOfNewer.open();
    clock.advance(1000);
    waitIdle(*renderer);

    const Renderer::TaggedPicture shown = renderer->viewportProcessedPicture();
    EXPECT_EQ(shown.tag, newerTag) << "the picture of the older viewport stayed";
    EXPECT_TRUE(rested.showsFreshRender(shown.image, state, newer));
}

// A film run for a viewport the view asked for before its last one ends without a picture: the view
// takes no picture of an older request, and the run held one of the two viewport jobs and the
// device from the newer one (an undo across a crop waited behind both jobs filming the crop). The
// older run is held as its film begins, until the newer viewport's run has begun too.
TEST(Renderer, AFilmRunForAViewportAskedBeforeTheLastOneEndsWithoutAPicture) {
    const std::string path = writeJpeg("older-viewport-run.jpg", 640, 480);
    const TestClock clock;
    Gate madeOlder, madeNewer;
    std::atomic<bool> armed{false};
    std::atomic<int> made{0}, kept{0};
    Probe probe;
    RendererHooks hooks = probe.hooks();
    hooks.makeProcessor = [&, make = hooks.makeProcessor] {
        if (armed) {
            const int run = ++made;
            if (run == 1) madeOlder.pass();
            if (run == 2) madeNewer.pass();
        }
        return make();
    };
    hooks.viewportFilmKept = [&](bool) {
        if (armed) ++kept;
    };
    const auto sink = std::make_shared<Sink>();
    RestingRenderer rested(path, hooks, clock, sink);
    const auto& renderer = rested.renderer;
    armed = true;
    rested.commit(80.0f); // a full-size run of the viewport asked for at first
    madeOlder.waitForWaiting(1);
    const Viewport newer = viewportOf(rested.size, {40, 30, 400, 300}, {300, 225});
    const std::uint64_t newerTag = renderer->setViewport(newer);
    madeNewer.waitForWaiting(1);
    const int before = sink->counts().viewportProcessed;
    madeOlder.open();
    sink->waitFor([&](const Sink::Counts& c) { return c.viewportProcessed > before; }); // its step ended
    EXPECT_EQ(kept.load(), 0) << "the run for the older viewport kept its picture";
    madeNewer.open();
    clock.advance(1000);
    waitIdle(*renderer);
    EXPECT_EQ(kept.load(), 1);
    const Renderer::TaggedPicture shown = renderer->viewportProcessedPicture();
    EXPECT_EQ(shown.tag, newerTag);
    EXPECT_TRUE(rested.showsFreshRender(shown.image, rested.state, newer));
}

// A full-frame film run that a newer request overtakes ends at its next turn and tells nothing;
// the newer request's run tells once.
TEST(Renderer, AFullFrameRunOvertakenByANewerRequestEndsWithoutAPicture) {
    Rendered r(writeJpeg("overtaken.jpg", 640, 480));
    r.load();
    r.show(r.whole({320, 240}));
    r.probe.clear();
    const Sink::Counts before = r.sink->counts();
    Gate& full = r.probe.hold(kFilmFull);
    State first = filmLook();
    first.output.opacity.value = 40.0f;
    r.renderer->setState(first);
    full.waitForWaiting(1);
    State second = first;
    second.output.opacity.value = 70.0f;
    r.renderer->setState(second); // its viewport run asks for the full frame again, which waits
    r.sink->waitFor([&](const Sink::Counts& c) { return c.viewportProcessed >= before.viewportProcessed + 2; });
    full.open();
    waitIdle(*r.renderer);
    EXPECT_EQ(r.probe.count(kFilmFull), 2);
    EXPECT_EQ(r.sink->counts().fullProcessed, before.fullProcessed + 1) << "only the newer request's run tells";
    const std::vector<bool> background = r.probe.backgroundFilms();
    EXPECT_EQ(std::count(background.begin(), background.end(), true), 1) << "the overtaken run ended before its film";
    ASSERT_FALSE(r.probe.filmStates().empty());
    EXPECT_EQ(r.probe.filmStates().back().output.opacity.value, 70.0f);
}

TEST(Renderer, AfterStopNoStepBeginsAndTheRendererBecomesIdle) {
    Rendered r(writeJpeg("stop.jpg"));
    r.load();
    r.probe.clear();
    Gate& cut = r.probe.hold(kCut);
    r.renderer->setViewport(r.whole({160, 120}));
    cut.waitForWaiting(1);
    r.renderer->stop();
    r.renderer->setState(filmLook());
    cut.open();
    waitIdle(*r.renderer);
    EXPECT_EQ(r.probe.steps(), (std::vector<StepId>{kCut}));
    EXPECT_TRUE(r.renderer->viewportSourceImage().isNull());
}

TEST(Renderer, DestructionWaitsForTheJobsOfEverySequence) {
    Rendered r(writeJpeg("destroy.jpg"));
    r.load();
    Gate& viewport = r.probe.hold(kFilmViewport);
    Gate& fullFrame = r.probe.hold(kFullPicture);
    r.renderer->setCrop(CropSettings{}); // 3, 4, then 5 to 8 and 9, 10
    viewport.waitForWaiting(1);
    fullFrame.waitForWaiting(1);
    EXPECT_EQ(r.renderer.use_count(), 1) << "no job holds an owner: the destructor never runs on a job thread";
    std::atomic<bool> destroyed{false};
    std::atomic<pid_t> destroyerId{0};
    std::thread destroyer([&] {
        destroyerId = test::currentThreadId();
        r.renderer.reset();
        destroyed = true;
    });
    // The destruction waits for the held jobs: its thread goes to sleep instead of returning.
    while (destroyerId == 0) std::this_thread::yield();
    EXPECT_TRUE(test::waitUntilAsleep(destroyerId, [&] { return destroyed.load(); }));
    EXPECT_FALSE(destroyed);
    // Woken by the end of the viewport job, it sleeps again for the full-frame job.
    const long sleepsBefore = test::threadState(destroyerId).sleeps;
    viewport.open();
    EXPECT_TRUE(test::waitUntilAsleep(destroyerId, [&] { return destroyed.load(); }, sleepsBefore));
    EXPECT_FALSE(destroyed) << "the full-frame job is still in its step";
    fullFrame.open();
    destroyer.join();
    EXPECT_TRUE(destroyed);
}

// Meant for scripts/tsan-test session_renderer_test 'RendererThreads*' as much as for ctest.
TEST(RendererThreads, RandomInputsFromTheGuiThreadWhileJobsRunThenDestruction) {
    Rendered r(writeJpeg("random.jpg", 480, 360));
    r.load();
    std::atomic<int> pictures{0};
    r.sink->onViewportPicture = [&](Renderer& renderer) {
        pictures += !renderer.viewportProcessedPicture().image.isNull();
        (void)renderer.fullProcessedImage();
    };
    std::mt19937 random(29);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int i = 0; i < 200; ++i) {
        EditSettings edit = editWith(filmLook());
        edit.lum_raw.tone.exposure.value = static_cast<float>(uniform(-50, 50));
        State state = filmLook();
        state.film.enabled = uniform(0, 1) == 1;
        CropSettings crop;
        crop.enabled = uniform(0, 1) == 1;
        crop.crop = {0.1 * uniform(0, 3), 0.1 * uniform(0, 3), 0.5, 0.5};
        UIStateStore::instance().state().settings.clipping = uniform(0, 1) == 1;
        switch (uniform(0, 9)) {
        case 0: r.renderer->setCrop(crop); break;
        case 1: r.renderer->setSource(SourceSettings{uniform(0, 1) ? "Display P3" : ""}); break;
        case 2: r.renderer->setRawTone(edit); break;
        case 3: r.renderer->setRawSettings(edit); break;
        case 4: r.renderer->setEditSettings(edit); break;
        case 5:
        case 6: r.renderer->setState(state); break;
        default: {
            const cv::Size image = r.renderer->preparedSize();
            const int w = uniform(1, image.width), h = uniform(1, image.height);
            r.renderer->setViewport(viewportOf(image, {uniform(0, image.width - w), uniform(0, image.height - h), w, h},
                                               {uniform(0, 300), uniform(0, 200)}, 1.0f + 0.1f * uniform(0, 20)));
        }
        }
        (void)r.renderer->viewportSourcePicture();
        (void)r.renderer->thumbnailImage();
        (void)r.renderer->bitDepth();
        if (uniform(0, 20) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(uniform(1, 30)));
    }
    UIStateStore::instance().state().settings.clipping = false;
    r.renderer.reset(); // while jobs run
    SUCCEED() << pictures << " viewport pictures seen";
}
