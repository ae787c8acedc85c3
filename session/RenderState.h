#pragma once
// Small film-processed previews on background threads: the presets list's thumbnails (each
// preset's State over the current document's 1000 x 1000 prepared thumbnail) and other rendered
// previews of the widgets (any image with any State).
//
//   if (RenderState::instance().canRender())
//       RenderState::instance().renderPreset(preset.path, 160, 160, [token](const cv::Mat& rgba) { ... });
//
// Each render runs on its own detached thread and calls back there with a float RGBA image (empty
// when the preset or the input was missing). Callers test canRender or isReady first: the render
// calls do not, so the limit is a soft one. Everything but the jobs on the GUI thread.
#include "session/DetachedJobs.h"

#include <opencv2/core/mat.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace lumivant {

struct State;

class RenderState {
public:
    using Callback = std::function<void(const cv::Mat& rgba)>;
    static constexpr int renderLimit = 4;

    static RenderState& instance();
    RenderState();
    RenderState(const RenderState&) = delete;
    RenderState& operator=(const RenderState&) = delete;

    // A deep copy becomes the input (BGR, 8 or 16 bit); the cut copies of the last one go.
    void setInputImage(const cv::Mat& image);
    void clearInputImage();
    bool hasInputImage() const { return !input_.empty(); }

    // Processing may run (the user is prompted once when a device or the profiles are missing)
    // and at most renderLimit renders run: so one more may start.
    bool isReady() const;
    bool canRender() const { return isReady() && hasInputImage(); }
    int running() const { return jobs_.running(); }

    void renderPreset(const std::string& presetId, int width, int height, Callback callback);
    // An empty image is refused with a log line: nothing starts and the callback is not called.
    // The image is shared, not copied (the render reads it in place on its own thread): the caller
    // must not write its pixels afterwards.
    void renderAsync(const cv::Mat& rgba, const State& state, Callback callback);

    // The input cover-cut to the size, cut once per size and input.
    cv::Mat scaledInput(int width, int height);
    // Tones down a State's size-like effects for a picture of thumbnail size.
    static void scaleStateForThumbnail(State& state);

    // For quitting: true when no render runs any more within the limit.
    bool waitUntilIdle(std::chrono::milliseconds limit) const { return jobs_.waitUntilIdle(limit); }

private:
    cv::Mat input_;
    std::map<std::pair<int, int>, cv::Mat> sizeCache_;
    DetachedJobs jobs_;
};

} // namespace lumivant
