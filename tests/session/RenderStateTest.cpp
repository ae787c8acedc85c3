// The preset-thumbnail renderer on the real OpenCL device: the render limit and what waits for it,
// a request overtaken or withdrawn, readiness and its news, the size cache of the cut input, a
// missing preset with its log line and the toning-down of a preset's State (the process is started
// by EditorSessionTest.cpp's environment).
#include "app/Log.h"
#include "gpu/LaunchPriority.h"
#include "profiles/CoreAssetsManager.h"
#include "session/DeviceManager.h"
#include "session/ProcessingStatus.h"
#include "session/RenderState.h"
#include "state/Json.h"
#include "state/presets/PresetsManager.h"

#include "SessionTestSupport.h"
#include "support/ConsoleCapture.h"
#include "support/Gate.h"
#include "support/LargestMatAllocation.h"


#include <opencv2/imgproc.hpp>

using namespace lumivant;
using namespace lumivant::test;

namespace {

RenderState& renderState() { return RenderState::instance(); }

// A BGR input with a horizontal ramp, so that a cut shows where it came from.
cv::Mat rampImage(int width, int height, int offset) {
    cv::Mat image(height, width, CV_8UC3);
    for (int x = 0; x < width; ++x) image.col(x).setTo(cv::Scalar::all((offset + x * 200 / width) % 256));
    return image;
}

cv::Mat smallRgba() {
    cv::Mat bgr = rampImage(24, 16, 20);
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    rgba.convertTo(rgba, CV_32FC4, 1.0 / 255.0);
    return rgba;
}

// A preset the application's presets manager knows, saved into the private data home.
std::string savedPresetId() {
    static const std::string id = [] {
        PresetEntry preset;
        preset.caption = "render state";
        preset.kind = PresetsManager::userKind;
        preset.state = State::defaults();
        EXPECT_TRUE(PresetsManager::instance().savePreset(preset));
        return PresetsManager::instance().allPresets().entries().back()->path;
    }();
    return id;
}

// A render of the image with the default State, asked for as a widget asks.
RenderState::Prepare imageRender(const cv::Mat& rgba) {
    return [rgba] {
        return std::optional<RenderState::Render>(
            RenderState::Render{rgba, std::make_shared<const State>(State::defaults())});
    };
}

// Answers kept in the order they came, each with its request's name and whether it was overtaken.
struct Answers {
    std::mutex mutex;
    std::vector<cv::Mat> pictures;
    std::vector<std::string> names; // "<name>" or "<name> stale"
    int stale = 0;
    RenderState::Answer answer(Gate* gate = nullptr, std::string name = {}) {
        return [this, gate, name](const cv::Mat& rgba, std::stop_token overtaken) {
            if (gate != nullptr) gate->pass();
            std::lock_guard lock(mutex);
            pictures.push_back(rgba);
            names.push_back(overtaken.stop_requested() ? name + " stale" : name);
            if (overtaken.stop_requested()) ++stale;
        };
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return pictures.size();
    }
};

class RenderStateCase : public SessionTest {
protected:
    void TearDown() override {
        EXPECT_TRUE(renderState().waitUntilIdle(std::chrono::seconds(120)));
        renderState().clearInputImage();
        SessionTest::TearDown();
    }
};

// At most one render more than the limit is under way; the requests beyond it wait and start, in
// the order asked, as renders end. Every render answers with the film-processed picture at the
// input's size.
TEST_F(RenderStateCase, RequestsBeyondTheLimitWaitAndStartAsRendersEnd) {
    Gate held;
    Answers answers;
    std::vector<int> keys(7);
    ASSERT_EQ(renderState().running(), 0);
    for (int& key : keys) renderState().request(&key, imageRender(smallRgba()), answers.answer(&held));
    EXPECT_EQ(renderState().running(), RenderState::renderLimit + 1);
    EXPECT_FALSE(renderState().isReady());
    held.open();
    ASSERT_TRUE(pumpUntil([&] { return answers.count() == keys.size(); })) << answers.count() << " answered";
    ASSERT_TRUE(renderState().waitUntilIdle(std::chrono::seconds(120)));
    const cv::Mat input = smallRgba();
    for (const cv::Mat& rgba : answers.pictures) {
        ASSERT_EQ(rgba.type(), CV_32FC4);
        ASSERT_EQ(rgba.size(), input.size());
        EXPECT_GT(cv::norm(rgba), 0.0) << "a picture, not the zeros of a failed run";
        EXPECT_GT(cv::norm(rgba, input), 0.0) << "the film state changed it";
    }
    EXPECT_EQ(answers.stale, 0);
}

// A key's new request overtakes its older one: the running one answers stale, and the new one
// waits for it. A request withdrawn answers stale or not at all.
TEST_F(RenderStateCase, ARequestOvertakenOrWithdrawnAnswersStaleOrNotAtAll) {
    Gate held;
    Answers answers;
    int key = 0, other = 0;
    renderState().request(&key, imageRender(smallRgba()), answers.answer(&held, "older"));
    held.waitForWaiting(1); // rendered, its answer held
    renderState().request(&key, imageRender(smallRgba()), answers.answer(&held, "newer"));
    renderState().request(&other, imageRender(smallRgba()), answers.answer(&held, "withdrawn"));
    renderState().withdraw(&other);
    // The exit's wait for the renders wakes as the last one ends, not at its limit.
    const std::jthread opener([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        held.open();
    });
    const auto waited = std::chrono::steady_clock::now();
    ASSERT_TRUE(renderState().waitUntilIdle(std::chrono::seconds(120)));
    EXPECT_LT(std::chrono::steady_clock::now() - waited, std::chrono::seconds(60)) << "woken by the limit";
    std::erase(answers.names, "withdrawn stale"); // it had started before its withdrawal
    EXPECT_EQ(answers.names, (std::vector<std::string>{"older stale", "newer"}));
}

// The input is copied on the render's thread (by the processing bridge), not on the caller's: the
// GUI thread hands over a preset's picture without copying it.
TEST_F(RenderStateCase, ARenderCopiesItsInputOnItsOwnThread) {
    const cv::Mat rgba(600, 800, CV_32FC4, cv::Scalar(0.5, 0.4, 0.3, 1.0));
    cv::Mat result; // written on the render's thread, read once it has ended
    bool background = false;
    int key = 0;
    {
        test::LargestMatAllocation callerThread(true);
        renderState().request(&key, imageRender(rgba), [&](const cv::Mat& picture, std::stop_token) {
            result = picture;
            background = launch_priority::is_background_thread();
        });
        EXPECT_LT(callerThread.bytes(), rgba.total() * rgba.elemSize()) << "the input was copied by the caller";
        ASSERT_TRUE(renderState().waitUntilIdle(std::chrono::seconds(120)));
    }
    EXPECT_EQ(result.size(), rgba.size());
    EXPECT_GT(cv::norm(result), 0.0);
    EXPECT_TRUE(background) << "a thumbnail's film run gives way to the editor's picture";
}

// A request made while processing may not run waits, and starts by itself when what stopped it
// ends: the device's preparation, or the film profiles' reload; one withdrawn meanwhile never starts.
TEST_F(RenderStateCase, ARequestMadeWhileNotReadyStartsWhenTheNewsComes) {
    struct Row {
        const char* news;
        std::function<void()> tell;
    };
    const std::vector<Row> rows = {
        {"the device's preparation ended", [] { GpuDeviceManager::waitSubject().onNext({nullptr, false}); }},
        {"the profiles were reloaded", [] { CoreAssetsManager::instance().reloadedSubject().onNext(true); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.news);
        std::atomic<bool> ready = false;
        const ProcessingStatusHooks previous = ProcessingStatus::install({
            .canProcess = [] { return true; },
            .checkReady = [&ready] { return ready.load(); },
        });
        Answers answers;
        int key = 0, gone = 0;
        renderState().request(&gone, imageRender(smallRgba()), answers.answer(nullptr, "withdrawn"));
        renderState().request(&key, imageRender(smallRgba()), answers.answer(nullptr, "kept"));
        renderState().withdraw(&gone); // a cell destroyed while it waited
        pumpFor(std::chrono::milliseconds(100));
        EXPECT_EQ(renderState().running(), 0) << "started while not ready";
        ready = true;
        row.tell();
        EXPECT_TRUE(pumpUntil([&] { return answers.count() >= 1; })) << "never started";
        ASSERT_TRUE(renderState().waitUntilIdle(std::chrono::seconds(120)));
        pumpFor(std::chrono::milliseconds(20));
        EXPECT_EQ(answers.names, std::vector<std::string>{"kept"}) << "a withdrawn request started";
        ProcessingStatus::install(previous);
    }
}

// Readiness is the processing status's answer with its prompt (a missing device or profiles asks
// the user), not the silent canProcess.
TEST_F(RenderStateCase, ReadinessAsksTheStatusThatPromptsTheUser) {
    int asked = 0;
    const ProcessingStatusHooks previous = ProcessingStatus::install({
        .canProcess = [] { return true; },
        .checkReady = [&asked] {
            ++asked;
            return false;
        },
    });
    renderState().setInputImage(rampImage(100, 100, 0));
    EXPECT_FALSE(renderState().isReady());
    EXPECT_FALSE(renderState().canRender());
    EXPECT_EQ(asked, 2);
    ProcessingStatus::install(previous);
    EXPECT_TRUE(renderState().canRender());
}

// Thumbnails of one size share one cut; a new input (a copy, not the caller's buffer) cuts again.
TEST_F(RenderStateCase, EachSizeIsCutOncePerInput) {
    cv::Mat first = rampImage(1000, 1000, 0);
    renderState().setInputImage(first);
    first.setTo(cv::Scalar::all(7)); // the render state keeps its own copy
    const cv::Mat a = renderState().scaledInput(160, 160);
    const cv::Mat b = renderState().scaledInput(160, 160);
    const cv::Mat wide = renderState().scaledInput(200, 100);
    EXPECT_EQ(a.data, b.data);
    EXPECT_NE(a.data, wide.data);
    ASSERT_EQ(a.size(), cv::Size(160, 160));
    ASSERT_EQ(wide.size(), cv::Size(200, 100));
    EXPECT_NEAR(a.at<cv::Vec3b>(80, 2)[0], 0, 4);
    EXPECT_NEAR(a.at<cv::Vec3b>(80, 157)[0], 198, 3);
    // 200 x 100 covers with a 200 x 200 scaling, of which the middle half of the rows stays.
    EXPECT_NEAR(wide.at<cv::Vec3b>(50, 199)[0], 199, 3);

    renderState().setInputImage(rampImage(1000, 1000, 50));
    const cv::Mat again = renderState().scaledInput(160, 160);
    EXPECT_NE(again.data, a.data);
    EXPECT_NEAR(again.at<cv::Vec3b>(80, 2)[0], 50, 4);
}

// A preset that is not there is one error line with the id and an empty picture, at once, and
// counts nothing. A preset asks the readiness (which prompts the user) only once its widget wants it
// (a current document), whether or not the input is there; it waits for the input, and renders at
// the size asked once an input comes.
TEST_F(RenderStateCase, AMissingPresetSaysSoAndAPresetWaitsForAnInput) {
    const auto preset = [](std::string id, int width, int height) {
        return [id, width, height] { return renderState().presetRender(id, width, height); };
    };
    renderState().setInputImage(rampImage(1000, 1000, 0));
    {
        Answers answers;
        ConsoleCapture console;
        int key = 0;
        renderState().request(&key, preset("/no/such.lvpreset", 160, 160), answers.answer());
        ASSERT_EQ(answers.count(), 1u);
        EXPECT_TRUE(answers.pictures[0].empty());
        EXPECT_EQ(renderState().running(), 0);
        EXPECT_NE(console.text().find("*ERROR* [Thumbuilder] Preset not found /no/such.lvpreset"), std::string::npos)
            << console.text();
    }
    renderState().clearInputImage();
    Answers answers;
    int key = 0;
    int asked = 0;
    const ProcessingStatusHooks previous = ProcessingStatus::install({
        .canProcess = [] { return true; },
        .checkReady = [&asked] {
            ++asked;
            return true;
        },
    });
    bool documentOpen = false;
    renderState().request(&key, preset(savedPresetId(), 120, 90), answers.answer(),
                          [&documentOpen] { return documentOpen; });
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(asked, 0) << "the readiness, which prompts the user, was asked for a request not wanted yet";
    documentOpen = true;
    renderState().clearInputImage(); // tells nothing: asked again at the next news
    renderState().request(&key, preset(savedPresetId(), 120, 90), answers.answer(),
                          [&documentOpen] { return documentOpen; });
    EXPECT_EQ(asked, 1) << "a document open, the readiness (and its prompt) waits for no input";
    ProcessingStatus::install(previous);
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(answers.count(), 0u) << "rendered without an input";
    renderState().setInputImage(rampImage(1000, 1000, 0));
    ASSERT_TRUE(pumpUntil([&] { return answers.count() == 1; }));
    ASSERT_TRUE(renderState().waitUntilIdle(std::chrono::seconds(120)));
    ASSERT_EQ(answers.pictures[0].type(), CV_32FC4);
    EXPECT_EQ(answers.pictures[0].size(), cv::Size(120, 90));
    EXPECT_GT(cv::norm(answers.pictures[0]), 0.0);
}

// Exactly nine values change, each by its own factor; the rest of the State stays as it was.
TEST(RenderStateThumbnail, TheToningDownTouchesOnlyItsTable) {
    struct Row {
        const char* name;
        float& (*field)(State&);
        float before, after;
    };
    const std::vector<Row> table = {
        {"grain scale", [](State& s) -> float& { return s.grain_options.scale.value; }, 20.0f, 1.4f},
        {"grain amount", [](State& s) -> float& { return s.grain_options.amount.value; }, 50.0f, 3.5f},
        {"halation local diffusion", [](State& s) -> float& { return s.halation_options.local_diffusion.value; },
         30.0f, 3.0f},
        {"halation power", [](State& s) -> float& { return s.halation_options.power.value; }, 40.0f, 4.0f},
        {"halation global diffusion", [](State& s) -> float& { return s.halation_options.global_diffusion.value; },
         60.0f, 6.0f},
        {"halation opacity", [](State& s) -> float& { return s.halation_options.opacity.value; }, 80.0f, 8.0f},
        {"bloom diffusion", [](State& s) -> float& { return s.bloom_options.bloom.diffusion_amount.value; }, 70.0f,
         7.0f},
        {"bloom amplify", [](State& s) -> float& { return s.bloom_options.bloom.brightness_amplify.value; }, 90.0f,
         9.0f},
        {"bloom impact", [](State& s) -> float& { return s.bloom_options.impact.value; }, 10.0f, 1.0f},
    };
    State state = State::defaults();
    for (const Row& row : table) row.field(state) = row.before;
    State expected = state;

    RenderState::scaleStateForThumbnail(state);

    for (const Row& row : table) {
        EXPECT_NEAR(row.field(state), row.after, 1e-5f) << row.name;
        row.field(expected) = row.field(state); // the same rounding, for the comparison below
    }
    EXPECT_EQ(states::toJsonDocument("state", state), states::toJsonDocument("state", expected));
}

} // namespace
