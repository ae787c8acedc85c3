// The preset-thumbnail renderer on the real OpenCL device: the soft render limit, the size cache
// of the cut input, the refusals with their log lines and the toning-down of a preset's State
// (the process is started by EditorSessionTest.cpp's environment).
#include "app/Log.h"
#include "gpu/LaunchPriority.h"
#include "session/ProcessingStatus.h"
#include "session/RenderState.h"
#include "state/Json.h"
#include "state/presets/PresetsManager.h"

#include "SessionTestSupport.h"
#include "support/ConsoleCapture.h"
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

class RenderStateCase : public SessionTest {
protected:
    void TearDown() override {
        EXPECT_TRUE(renderState().waitUntilIdle(std::chrono::seconds(120)));
        renderState().clearInputImage();
        SessionTest::TearDown();
    }
};

// Callers test isReady before each render: with four running one more may start, with five not.
// Every job calls back with the film-processed picture at the input's size.
TEST_F(RenderStateCase, FourRunningRendersStillLetOneMoreStartAndFiveDoNot) {
    Gate callbacks;
    std::mutex mutex;
    std::vector<cv::Mat> results;
    const auto render = [&] {
        renderState().renderAsync(smallRgba(), State::defaults(), [&](const cv::Mat& rgba) {
            {
                std::lock_guard lock(mutex);
                results.push_back(rgba);
            }
            callbacks.pass();
        });
    };
    ASSERT_EQ(renderState().running(), 0);
    ASSERT_TRUE(renderState().isReady());
    for (int i = 0; i < 4; ++i) render();
    EXPECT_EQ(renderState().running(), 4);
    EXPECT_TRUE(renderState().isReady());
    render();
    EXPECT_EQ(renderState().running(), 5);
    EXPECT_FALSE(renderState().isReady());
    EXPECT_FALSE(renderState().canRender()) << "no input image either";

    callbacks.waitForWaiting(5);
    callbacks.open();
    ASSERT_TRUE(renderState().waitUntilIdle(std::chrono::seconds(120)));
    EXPECT_EQ(renderState().running(), 0);
    ASSERT_EQ(results.size(), 5u);
    const cv::Mat input = smallRgba();
    for (const cv::Mat& rgba : results) {
        ASSERT_EQ(rgba.type(), CV_32FC4);
        ASSERT_EQ(rgba.size(), input.size());
        EXPECT_GT(cv::norm(rgba), 0.0) << "a picture, not the zeros of a failed run";
        EXPECT_GT(cv::norm(rgba, input), 0.0) << "the film state changed it";
    }
}

// The input is copied on the render's thread (by the processing bridge), not on the caller's: the
// GUI thread hands over a preset's picture without copying it.
TEST_F(RenderStateCase, ARenderCopiesItsInputOnItsOwnThread) {
    const cv::Mat rgba(600, 800, CV_32FC4, cv::Scalar(0.5, 0.4, 0.3, 1.0));
    cv::Mat result; // written on the render's thread, read once it has ended
    bool background = false;
    {
        test::LargestMatAllocation callerThread(true);
        renderState().renderAsync(rgba, State::defaults(), [&](const cv::Mat& picture) {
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

// A missing preset or input is one error line with the id and an empty picture, at once; an empty
// image is refused without a callback and without a count.
TEST_F(RenderStateCase, RefusedRendersSayWhyAndCountNothing) {
    const std::string known = savedPresetId();
    struct Case {
        const char* name;
        std::string presetId;
        bool withInput;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"unknown preset", "/no/such.lvpreset", true, "[Thumbuilder] Preset not found /no/such.lvpreset"},
        {"no input", known, false, "[Thumbuilder] No current document - can't render preset " + known},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.withInput) {
            renderState().setInputImage(rampImage(1000, 1000, 0));
        } else {
            renderState().clearInputImage();
        }
        int calls = 0;
        cv::Mat received(1, 1, CV_8UC1);
        ConsoleCapture console;
        renderState().renderPreset(c.presetId, 160, 160, [&](const cv::Mat& rgba) {
            ++calls;
            received = rgba;
        });
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(received.empty());
        EXPECT_EQ(renderState().running(), 0);
        EXPECT_NE(console.text().find("*ERROR*"), std::string::npos) << console.text();
        EXPECT_NE(console.text().find(c.line), std::string::npos) << console.text();
    }

    int calls = 0;
    ConsoleCapture console;
    renderState().renderAsync(cv::Mat(), State::defaults(), [&](const cv::Mat&) { ++calls; });
    EXPECT_EQ(renderState().running(), 0);
    EXPECT_NE(console.text().find("*ERROR* [Thumbuilder] Input image is null (render state)"), std::string::npos)
        << console.text();
    ASSERT_TRUE(renderState().waitUntilIdle(std::chrono::seconds(5)));
    EXPECT_EQ(calls, 0);
}

TEST_F(RenderStateCase, AKnownPresetRendersAtTheRequestedSize) {
    renderState().setInputImage(rampImage(1000, 1000, 0));
    ASSERT_TRUE(renderState().canRender());
    std::mutex mutex;
    cv::Mat received;
    renderState().renderPreset(savedPresetId(), 120, 90, [&](const cv::Mat& rgba) {
        std::lock_guard lock(mutex);
        received = rgba;
    });
    ASSERT_TRUE(renderState().waitUntilIdle(std::chrono::seconds(120)));
    std::lock_guard lock(mutex);
    ASSERT_EQ(received.type(), CV_32FC4);
    EXPECT_EQ(received.size(), cv::Size(120, 90));
    EXPECT_GT(cv::norm(received), 0.0);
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
