// The film processing bridge on the real OpenCL device, as start-up leaves the process: the
// application status installed, the built-in profile set in the user's folders, the device
// manager's queues. Results are checked against the film filter run directly on textures and,
// for a chain that changes nothing, against the input itself.
#include "app/AppStatus.h"
#include "app/ServiceConnections.h"
#include "app/Paths.h"
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "gpu/Command.h"
#include "gpu/MemoryHolder.h"
#include "gpu/ResourceFailure.h"
#include "gpu/TextureStorage.h"
#include "gpu/opencl/Program.h"
#include "imaging/DeviceConversions.h"
#include "imaging/ImageConversions.h"
#include "processor/Film.h"
#include "processor/FilmFixtures.h"
#include "profiles/CoreAssetsManager.h"
#include "profiles/FilmProfileCache.h"
#include "profiles/User.h"
#include "session/DeviceManager.h"
#include "session/InspectorCount.h"
#include "session/LumivantProcessor.h"
#include "state/State.h"
#include "tools/profile_tool/ProfileSet.h"

#include "support/ConsoleCapture.h"
#include "support/DialogWatcher.h"
#include "support/GpuTestEnvironment.h"
#include "support/TestApplication.h"

#include "StartedSessionProcess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

using namespace lumivant;

namespace {

constexpr const char* kGpuErrorText = "A GPU operation error has occurred.";
constexpr const char* kMemoryErrorText = "A memory allocation error has occurred. It appears that you are trying to "
                                         "work with an image that is too large for your hardware to handle.";

const auto* const startedProcess =
    ::testing::AddGlobalTestEnvironment(new test::StartedSessionProcess("lumivant-processor-test"));

cv::Mat photo(int width, int height) {
    const std::vector<float> pixels = test::photoLikeImage(width, height);
    return cv::Mat(height, width, CV_32FC4, const_cast<float*>(pixels.data())).clone();
}

// The default look with the default film profile switched on.
State filmLook() {
    State state = State::defaults();
    state.film.enabled = true;
    return state;
}

// The default look with a film profile no other test of this program asks for: its cubes are made
// by the first film filter that wants them.
State lookOfItsOwnProfile() {
    State state = filmLook();
    const std::string usual = state.film.profile.id;
    for (const ProfileMetadata& film : CoreAssetsManager::instance().filmProfiles())
        if (film.id != usual)
            state.film.profile.id = film.id;
    CoreAssetsManager::instance().applyProfiles(state);
    return state;
}

double meanAbsDifference(const cv::Mat& a, const cv::Mat& b) {
    const cv::Scalar mean = cv::mean(cv::abs(a - b));
    return (mean[0] + mean[1] + mean[2] + mean[3]) / 4.0;
}

bool allZero(const cv::Mat& image) { return cv::countNonZero(image.reshape(1)) == 0; }

// The film filter run on its own over textures of the test pool, with the State as the bridge
// left it.
cv::Mat filmedDirectly(const cv::Mat& input, const State& state) {
    const std::vector<float> pixels(input.ptr<float>(), input.ptr<float>() + input.total() * 4);
    auto source = test::upload(pixels, input.cols, input.rows);
    auto destination = test::blankTexture(input.cols, input.rows);
    processor::Film film(test::gpuQueue(), state, source, destination, nullptr);
    film.process();
    const std::vector<float> result = test::download(destination);
    return cv::Mat(input.rows, input.cols, CV_32FC4, const_cast<float*>(result.data())).clone();
}

// A queue of the device manager for one test, given back at its end.
class ManagerQueue {
public:
    ManagerQueue() : queue_(DeviceManager::instance().commandQueue()) {}
    ~ManagerQueue() { DeviceManager::instance().releaseCommandQueue(queue_); }
    operator const void*() const { return queue_; }

private:
    const void* queue_;
};

// A processor whose film filter is watched (the view port it gets, whether it waits, the
// library's shared-memory switch when the run starts making device memory) or replaced by one
// that fails.
class WatchedProcessor : public LumivantProcessor {
public:
    std::shared_ptr<ViewPortHolder> viewport;
    std::optional<bool> waited;
    std::optional<int> sharedMemoryAtFilm;
    bool failFilm = false;
    bool filmOutOfMemory = false; // the failing film runs out of memory rather than failing on the device

protected:
    std::shared_ptr<Filter> makeFilm(const void* queue, const State& state, std::shared_ptr<TextureHolder> source,
                                     std::shared_ptr<TextureHolder> destination, std::shared_ptr<ViewPortHolder> port,
                                     bool wait) override {
        viewport = port;
        waited = wait;
        sharedMemoryAtFilm = use_shared_memory.load();
        if (failFilm) {
            return std::make_shared<FailingFilm>(queue, filmOutOfMemory);
        }
        return LumivantProcessor::makeFilm(queue, state, std::move(source), std::move(destination), port, wait);
    }

private:
    struct FailingFilm : Filter {
        FailingFilm(const void* queue, bool outOfMemory) : Filter(queue, nullptr, nullptr), outOfMemory(outOfMemory) {}
        void process(bool) override {
            if (outOfMemory)
                throw resource_error(ResourceFailure::out_of_memory, "not enough memory for a 64 x 48 texture (1 MB)");
            throw std::runtime_error("injected film failure");
        }
        bool outOfMemory;
    };
};

} // namespace

TEST(LumivantProcessor, OutputIsTheFilmFilterOfTheInputAndARepeatedRunGivesTheSame) {
    const cv::Mat input = photo(96, 64);
    ManagerQueue queue;

    // A chain that changes nothing: the output is the input, pixel for pixel.
    {
        LumivantProcessor processor;
        processor.setInput(input);
        State nothing = test::nothingBuilt();
        processor.process(nothing, queue, true);
        ASSERT_EQ(processor.output().size(), input.size());
        EXPECT_EQ(cv::norm(processor.output(), input, cv::NORM_INF), 0.0);
    }

    LumivantProcessor processor;
    processor.setInput(input);
    State state = filmLook();
    processor.process(state, queue, true);
    const cv::Mat first = processor.output().clone();
    EXPECT_EQ(state.film.profile.get_cache_dir_path(), CoreAssetsManager::instance().user()->filmLutCacheFolder())
        << "the run gave the profile its folders";
    EXPECT_EQ(state.film.profile.storage_dir_path, CoreAssetsManager::instance().user()->userDataFolder());
    EXPECT_FALSE(allZero(first));
    EXPECT_GT(meanAbsDifference(first, input), 0.02) << "the film profile changes the photo";
    EXPECT_LT(cv::norm(first, filmedDirectly(input, state), cv::NORM_INF), 1e-6);

    const auto texture = processor.outputTexture();
    State again = filmLook();
    processor.process(again, queue, true);
    EXPECT_EQ(processor.outputTexture(), texture) << "the textures are made once per processor";
    EXPECT_EQ(cv::norm(processor.output(), first, cv::NORM_INF), 0.0);
}

// Decoded pixels, or a texture made of them and handed over for the run (the batch export's), are
// filmed on the device from their own 8-bit values; where the output blend does not mix the
// unprocessed image back in, the film works in place on that texture. A texture merely set as the
// source is the caller's and never written. With stages that read their neighbours (halation,
// bloom, vignette) and a blend below full, the result is the film run over separate textures
// either way: a film in place whose blend still read its source would mix in what the chain had
// already written there.
TEST(LumivantProcessor, DecodedPixelsAreFilmedInPlaceOnlyWhereTheBlendLeavesTheSourceUnread) {
    cv::Mat decoded;
    toBGR8(photo(96, 64)).copyTo(decoded);
    ManagerQueue queue;
    enum class Road { pixels, handedTexture, setTexture };
    for (const Road road : {Road::pixels, Road::handedTexture, Road::setTexture})
    for (const float impact : {100.0f, 60.0f}) {
        SCOPED_TRACE(testing::Message() << "road " << static_cast<int>(road) << " impact " << impact);
        State state = filmLook();
        state.halation_options.enabled = true;
        state.bloom_options.enabled = true;
        state.vignette_options.enabled = true;
        state.output.opacity.value = impact;
        LumivantProcessor processor;
        if (road == Road::pixels)
            processor.setSourcePixels(decoded);
        else if (road == Road::handedTexture)
            processor.takeSourceTexture(decodedToTexture(queue, decoded));
        else
            processor.setSourceTexture(decodedToTexture(queue, decoded));
        ASSERT_TRUE(processor.process(state, queue, false));
        EXPECT_EQ(processor.inputTexture() == processor.outputTexture(), impact == 100.0f && road != Road::setTexture);
        const cv::Mat filmed = processor.outputBGR(queue);
        const cv::Mat expected = toBGR8(filmedDirectly(toFloatRGBA(decoded), state));
        ASSERT_EQ(filmed.size(), expected.size());
        EXPECT_LE(cv::norm(filmed, expected, cv::NORM_INF), 1.0);
        EXPECT_GT(cv::norm(filmed, decoded, cv::NORM_L1) / static_cast<double>(decoded.total()), 1.0)
            << "the look changes the photo";
    }
}

// The histogram inspector's count films the decoded 8- or 16-bit pixels on the device and gives
// the filmed picture as 8-bit BGR: the film of their float values, within rounding.
TEST(InspectorCount, GivesTheFilmOfTheDecodedPixelsAtEitherDepth) {
    cv::Mat eight;
    toBGR8(photo(96, 64)).copyTo(eight);
    cv::Mat sixteen;
    eight.convertTo(sixteen, CV_16U, 257.0);
    sixteen += cv::Scalar(77, 0, 130);
    ManagerQueue queue;
    for (const cv::Mat& decoded : {eight, sixteen}) {
        for (const float impact : {100.0f, 60.0f}) {
            SCOPED_TRACE(testing::Message() << "depth " << decoded.depth() << " impact " << impact);
            State state = filmLook();
            state.halation_options.enabled = true;
            state.output.opacity.value = impact;
            CoreAssetsManager::instance().applyProfiles(state);
            const std::optional<InspectorCount> count = countForInspector(decoded, state, queue);
            ASSERT_TRUE(count.has_value());
            LumivantProcessor bridge;
            bridge.setInput(toFloatRGBA(decoded));
            ASSERT_TRUE(bridge.process(state, queue, true));
            const cv::Mat expected = toBGR8(bridge.output());
            ASSERT_EQ(count->output.size(), expected.size());
            ASSERT_EQ(count->output.type(), CV_8UC3);
            EXPECT_LE(cv::norm(count->output, expected, cv::NORM_INF), 1.0);
        }
    }
}

TEST(LumivantProcessor, APreparedFilmLeavesItsRunNoProfileToLoad) {
    ManagerQueue queue;
    const State look = lookOfItsOwnProfile();
    ASSERT_NE(look.film.profile.id, filmLook().film.profile.id);
    ASSERT_TRUE(look.film.profile.is_exist);
    FilmProfileCache& cache = FilmProfileCache::instance();
    cache.release_all(); // the cache lives as long as the process: an earlier test may have made the cubes
    const std::uint64_t before = cache.loads();
    LumivantProcessor().prepareFilm(look, queue);
    const std::uint64_t prepared = cache.loads();
    EXPECT_GT(prepared, before) << "the preparation made the look's cubes";

    const cv::Mat input = photo(64, 48);
    LumivantProcessor processor;
    processor.setInput(input);
    State state = look;
    ASSERT_TRUE(processor.process(state, queue, true));
    EXPECT_EQ(cache.loads(), prepared) << "the run found every cube of its look ready";
    EXPECT_LT(cv::norm(processor.output(), filmedDirectly(input, state), cv::NORM_INF), 1e-6);
}

// A film profile whose LUT image is damaged: the film stage only copies, and the user is told what
// failed, once however many runs follow.
TEST(LumivantProcessor, AFilmProfileThatCannotBeLoadedIsToldOnceWithWhatFailed) {
    ManagerQueue queue;
    const auto lutImage = [](int side) {
        std::vector<std::uint8_t> bytes;
        cv::imencode(".png", cv::Mat(side, side, CV_16UC3, cv::Scalar(30000, 20000, 10000)), bytes);
        return bytes;
    };
    const std::filesystem::path path =
        std::filesystem::path(CoreAssetsManager::instance().user()->userDataFolder() + "/damaged-film.xmp");
    test::writeFilmProfileImages(path, {lutImage(64), lutImage(1), lutImage(64)});
    std::vector<std::string> told;
    auto listening = UIStateStore::instance().textSubject().subscribe([&](const std::string& text) { told.push_back(text); });
    State look = filmLook();
    look.film.profile.id = "damaged-film";
    look.film.profile.local_path = "/damaged-film.xmp";
    const cv::Mat input = photo(32, 24);
    for (int run = 0; run < 3; ++run) {
        LumivantProcessor processor;
        processor.setInput(input);
        State state = look;
        ASSERT_TRUE(processor.process(state, queue, true));
        QCoreApplication::processEvents(); // the notification is posted to the GUI thread
    }
    listening.dispose();
    std::filesystem::remove(path);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("film profile damaged-film could not be loaded"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("1 x 1 texels"), std::string::npos) << told[0];
}

TEST(LumivantProcessor, WithoutReadBackTheResultStaysInTheOutputTexture) {
    const cv::Mat input = photo(64, 48);
    ManagerQueue queue;
    LumivantProcessor processor;
    processor.setInput(input);
    State state = filmLook();
    EXPECT_TRUE(processor.process(state, queue, false));
    EXPECT_TRUE(allZero(processor.output()));
    ASSERT_NE(processor.outputTexture(), nullptr);
    EXPECT_TRUE(processor.prepareOutput(queue));
    EXPECT_LT(cv::norm(processor.output(), filmedDirectly(input, state), cv::NORM_INF), 1e-6);
}

TEST(LumivantProcessor, NothingRunsWhenProcessingIsRefusedOrTheInputIsEmpty) {
    ManagerQueue queue;
    Settings& settings = Settings::instance();
    const std::string device = settings.system.deviceId;
    settings.system.deviceId = std::string("Gone: old card");
    ASSERT_FALSE(AppStatus::instance().canProcess());
    LumivantProcessor processor;
    processor.setInput(photo(40, 30));
    State state = filmLook();
    EXPECT_FALSE(processor.process(state, queue, true));
    EXPECT_EQ(processor.output().size(), cv::Size(40, 30));
    EXPECT_EQ(processor.output().type(), CV_32FC4);
    EXPECT_TRUE(allZero(processor.output()));
    processor.processViewport(state, queue, 400, 300, 0.0f, 0.0f, 0.1f, 0.1f, 40, 30);
    EXPECT_TRUE(allZero(processor.output()));
    EXPECT_EQ(processor.outputTexture(), nullptr) << "nothing was made";
    EXPECT_FALSE(processor.prepareOutput(queue)) << "no texture to read";
    settings.system.deviceId = device;

    // Without a queue (no device to give one) nothing runs or is read, and no GPU error is reported.
    {
        test::ConsoleCapture console;
        LumivantProcessor queueless;
        queueless.setInput(photo(40, 30));
        EXPECT_FALSE(queueless.process(state, nullptr, true));
        EXPECT_FALSE(queueless.prepareOutput(nullptr));
        EXPECT_TRUE(allZero(queueless.output()));
        EXPECT_EQ(queueless.outputTexture(), nullptr);
        EXPECT_NE(console.text().find("*ERROR* [Lum Proc] Failed to film process no command queue"), std::string::npos)
            << console.text();
        EXPECT_FALSE(AppStatus::instance().gpuErrorReported());
    }

    test::ConsoleCapture console;
    LumivantProcessor empty;
    empty.setInput(cv::Mat());
    empty.process(state, queue, true);
    empty.processViewport(state, queue, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0);
    EXPECT_TRUE(empty.output().empty());
    EXPECT_EQ(empty.outputTexture(), nullptr);
    EXPECT_EQ(console.text(), "") << "an empty input is no failure";
    EXPECT_FALSE(AppStatus::instance().memoryErrorReported());
    EXPECT_FALSE(AppStatus::instance().gpuErrorReported());

    EXPECT_THROW(LumivantProcessor().setInput(cv::Mat(4, 4, CV_8UC3)), std::invalid_argument);
}

// An output kept by the caller from an earlier run: a run writes all of it, as it writes a new
// one; a run that fails, does not start or does not read back leaves zeros in it.
TEST(LumivantProcessor, AKeptOutputIsWrittenWhollyByARunAndZeroWhereNoneIsRead) {
    const cv::Mat input = photo(96, 64);
    ManagerQueue queue;
    LumivantProcessor reference;
    reference.setInput(input);
    State look = filmLook();
    reference.process(look, queue, true);
    const cv::Mat expected = reference.output().clone();
    LumivantProcessor viewportReference;
    viewportReference.setInput(input);
    State viewportLook = filmLook();
    viewportReference.processViewport(viewportLook, queue, 400, 300, 0.1f, 0.2f, 0.24f, 0.21f, 96, 64);
    const cv::Mat expectedViewport = viewportReference.output().clone();

    cv::Mat kept(input.size(), CV_32FC4);
    struct Case {
        const char* name;
        std::function<void(WatchedProcessor&, State&)> run;
        const cv::Mat* expected; // null: zeros
    };
    const Case cases[] = {
        {"a run", [&](WatchedProcessor& p, State& s) { EXPECT_TRUE(p.process(s, queue, true)); }, &expected},
        {"a viewport run",
         [&](WatchedProcessor& p, State& s) { p.processViewport(s, queue, 400, 300, 0.1f, 0.2f, 0.24f, 0.21f, 96, 64); },
         &expectedViewport},
        {"without read back", [&](WatchedProcessor& p, State& s) { EXPECT_TRUE(p.process(s, queue, false)); }, nullptr},
        {"without a queue", [&](WatchedProcessor& p, State& s) { EXPECT_FALSE(p.process(s, nullptr, true)); }, nullptr},
        {"a viewport run without a queue",
         [&](WatchedProcessor& p, State& s) { p.processViewport(s, nullptr, 400, 300, 0.0f, 0.0f, 1.0f, 1.0f, 96, 64); },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kept.setTo(cv::Scalar::all(0.5)); // what an earlier run left
        test::ConsoleCapture console; // the queueless runs log
        WatchedProcessor processor;
        processor.makeInput(input, kept);
        EXPECT_EQ(processor.output().data, kept.data) << "the run writes the kept pixels";
        State state = filmLook();
        c.run(processor, state);
        if (c.expected != nullptr) {
            EXPECT_EQ(cv::norm(processor.output(), *c.expected, cv::NORM_INF), 0.0);
        } else {
            EXPECT_TRUE(allZero(processor.output()));
        }
    }

    EXPECT_THROW(LumivantProcessor().makeInput(input, cv::Mat(32, 32, CV_32FC4)), std::invalid_argument);
    EXPECT_THROW(LumivantProcessor().makeInput(input, cv::Mat(input.size(), CV_8UC4)), std::invalid_argument);
}

TEST(LumivantProcessor, ViewportRectangleReachesTheFilterTrimmedToTheImage) {
    struct Case {
        float x, y, width, height;
        float trimmedWidth, trimmedHeight;
    };
    const Case cases[] = {
        {0.8f, 0.1f, 0.5f, 0.3f, 1.0f - 0.8f, 0.3f},
        {0.2f, 0.9f, 0.5f, 0.5f, 0.5f, 1.0f - 0.9f},
        {0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    };
    const cv::Mat input = photo(64, 48);
    ManagerQueue queue;
    State whole = filmLook();
    LumivantProcessor reference;
    reference.setInput(input);
    reference.process(whole, queue, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        WatchedProcessor processor;
        processor.setInput(input);
        State state = filmLook();
        processor.processViewport(state, queue, 4000, 3000, c.x, c.y, c.width, c.height, 64, 48);
        ASSERT_NE(processor.viewport, nullptr);
        EXPECT_EQ(processor.viewport->get_origin(), (ViewPortHolder::Pair{c.x, c.y}));
        EXPECT_EQ(processor.viewport->get_size(), (ViewPortHolder::Pair{c.trimmedWidth, c.trimmedHeight}));
        EXPECT_EQ(processor.viewport->get_image_size(), (ViewPortHolder::Pair{4000.0f, 3000.0f}));
        EXPECT_EQ(processor.viewport->get_viewport_size(), (ViewPortHolder::Pair{64.0f, 48.0f}));
        EXPECT_EQ(processor.waited, true) << "a viewport run waits for each kernel";
        // No stage of today's chain depends on the region, so the picture is the whole run's.
        EXPECT_EQ(cv::norm(processor.output(), reference.output(), cv::NORM_INF), 0.0);
    }
}

TEST(LumivantProcessor, SharedMemorySettingReachesTheLibraryBeforeARunMakesDeviceMemory) {
    ManagerQueue queue;
    Settings& settings = Settings::instance();
    const bool kept = settings.system.preferSharedMemory;
    for (const bool prefer : {false, true, false}) {
        SCOPED_TRACE(prefer);
        settings.system.preferSharedMemory = prefer;
        use_shared_memory = prefer ? 0 : 1; // what the previous run would have left
        WatchedProcessor processor;
        processor.setInput(photo(32, 24));
        State state = filmLook();
        processor.process(state, queue, true);
        EXPECT_EQ(processor.sharedMemoryAtFilm, prefer ? 1 : 0);
        EXPECT_EQ(processor.waited, false) << "the whole-image run waits once, at its end";
        EXPECT_FALSE(allZero(processor.output()));
    }
    settings.system.preferSharedMemory = kept;
}

// An image wider than the device's largest image (where textures are images; buffer textures
// take it) is one user message, its run gives zeros, and the images after it still render; a
// failing film filter stops all GPU work. In a child process: both leave marks on the process's
// status.
TEST(LumivantProcessorDeathTest, OversizeImageIsReportedOnceWhileAFilmFailureLatches) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child takes images from its first texture on: the test environment prepares the device
    // (and caches the first renders' cubes) before the test body runs. The parent read the
    // variable at its own first texture, long before.
    ::setenv("LUMIVANT_TEXTURE_STORAGE", "image", 1);
    EXPECT_EXIT(
        {
            const ScopedTextureStorage images(TextureStorage::image);
            QWidget window;
            UIStateStore::instance().mainWindow = &window;
            test::DialogWatcher watcher;
            // Until `messages` were shown (on a busy machine that takes seconds), then 300 ms
            // more, in which one message too many would show too.
            auto turnEventLoopUntilShown = [&watcher](std::size_t messages) {
                QElapsedTimer timer;
                timer.start();
                while (watcher.seen().size() < messages && timer.elapsed() < 20000)
                    QApplication::processEvents(QEventLoop::AllEvents, 10);
                timer.restart();
                while (timer.elapsed() < 300)
                    QApplication::processEvents(QEventLoop::AllEvents, 10);
            };
            ManagerQueue queue;
            const auto widest = Command(queue, false).get_max_texture_size(TextureDesc::i2D).width;
            std::vector<std::string> failures;
            auto expect = [&failures](bool holds, const std::string& what) {
                if (!holds) failures.push_back(what);
            };

            test::ConsoleCapture console;
            for (int run = 0; run < 2; ++run) {
                LumivantProcessor wide;
                wide.setInput(cv::Mat(2, static_cast<int>(widest) + 1, CV_32FC4, cv::Scalar(0.5, 0.4, 0.3, 1.0)));
                State state = filmLook();
                wide.process(state, queue, true);
                expect(allZero(wide.output()) && wide.output().cols == static_cast<int>(widest) + 1,
                       "a zero output at the input's size");
            }
            const std::string log = console.text();
            const std::size_t source = log.find("*ERROR* [Image Proc] Failed to create source texture \n");
            const std::size_t film = log.find("*ERROR* [Lum Proc] Failed to film process ", source);
            expect(source != std::string::npos && film != std::string::npos, "the texture, then the film line");
            turnEventLoopUntilShown(1);
            expect(watcher.seen().size() == 1 && watcher.seen()[0].text == kMemoryErrorText,
                   "one memory message for two oversize runs");
            expect(!AppStatus::instance().gpuErrorReported() && AppStatus::instance().canProcess(),
                   "processing goes on");

            LumivantProcessor fits;
            fits.setInput(photo(1000, 1000));
            State state = filmLook();
            fits.process(state, queue, true);
            expect(!allZero(fits.output()), "an image that fits is film-processed");

            // Memory that ran out during the film is this image's failure, not the device's.
            WatchedProcessor starved;
            starved.failFilm = true;
            starved.filmOutOfMemory = true;
            starved.setInput(photo(64, 48));
            starved.process(state, queue, true);
            expect(allZero(starved.output()), "a film run out of memory gives zeros");
            expect(console.text().find("*ERROR* [Lum Proc] Failed to film process not enough memory for a 64 x 48 "
                                       "texture (1 MB)") != std::string::npos,
                   "what ran out, in the log");
            turnEventLoopUntilShown(1);
            expect(watcher.seen().size() == 1, "no second message, no GPU error");
            expect(!AppStatus::instance().gpuErrorReported() && AppStatus::instance().canProcess(),
                   "processing goes on after memory ran out");

            WatchedProcessor failing;
            failing.failFilm = true;
            failing.setInput(photo(64, 48));
            failing.process(state, queue, true);
            expect(allZero(failing.output()), "a failed film run gives zeros");
            expect(console.text().find("*ERROR* [Lum Proc] Failed to film process injected film failure") !=
                       std::string::npos,
                   "the film failure's line");
            turnEventLoopUntilShown(2);
            expect(watcher.seen().size() == 2 && watcher.seen()[1].text == kGpuErrorText, "the GPU error message");
            expect(AppStatus::instance().gpuErrorReported() && !AppStatus::instance().canProcess(), "latched");

            LumivantProcessor after;
            after.setInput(photo(64, 48));
            after.process(state, queue, true);
            expect(allZero(after.output()) && after.outputTexture() == nullptr, "later runs do nothing");

            for (const std::string& failure : failures)
                std::fprintf(stderr, "failed: %s\n", failure.c_str());
            std::fprintf(stderr, "%s\n", failures.empty() ? "all held" : console.text().c_str());
            std::_Exit(failures.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "all held");
    ::unsetenv("LUMIVANT_TEXTURE_STORAGE");
}
