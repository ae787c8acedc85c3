#pragma once
// Small film-processed previews off the GUI thread: the presets list's thumbnails (each preset's
// State over the current document's 1000 x 1000 prepared thumbnail) and other rendered previews of
// the widgets (any image with any State).
//
//   RenderState::instance().request(this, [] { return RenderState::instance().presetRender(id, 160, 160); },
//                                   [](const cv::Mat& rgba, std::stop_token stale) { ... },
//                                   [] { return EditorSession::instance().hasDocument(); });
//
// A widget asks for its render, keyed by itself, and the render state starts it once it may: while
// processing may run (the user is prompted once when a device or the film profiles are missing),
// at most renderLimit renders run, and the request's own preparation has what it needs (a preset
// waits for a current document's input). It asks again itself when any of these may have changed
// (a render ended, an input came, the device's preparation or the profiles' reload ended), so no
// widget looks again on a clock. The renders run on a lowered lane, newest-wins per key: a key's
// new request or its withdrawal raises the stop of its older one, whose answer then reaches the
// widget stale and is dropped there. Answers come on the render's thread, with a float RGBA image
// (empty when the preset or the input was missing). GUI thread, but the answers.
#include "app/BackgroundWork.h"
#include "app/Subject.h"

#include <opencv2/core/mat.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace lumivant {

struct State;

class RenderState {
public:
    using Key = BackgroundLane::Key;
    // One render: a float RGBA image with the State to apply; an empty image answers empty at once.
    struct Render {
        cv::Mat rgba;
        std::shared_ptr<const State> state;
    };
    // GUI thread: whether the request may start as far as its widget knows (a preset: a current
    // document); the readiness, which prompts the user, is asked only then.
    using Wanted = std::function<bool()>;
    // GUI thread, once wanted and ready: its render, or none while the input it needs is missing.
    using Prepare = std::function<std::optional<Render>()>;
    // The render's thread: the picture, and whether the request was overtaken meanwhile.
    using Answer = std::function<void(const cv::Mat& rgba, std::stop_token stale)>;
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
    int running() const;

    // The key's render, in place of what it asked before (a waiting request replaced, a running
    // one's answer stale). Started at once when it may, else once it may.
    void request(Key key, Prepare prepare, Answer answer, Wanted wanted = {});
    // The key's request dropped, and a running one's answer stale.
    void withdraw(Key key);

    // A preset over the input at the size, its State toned down for the small picture; none
    // without an input; an empty image, with a line, for a preset that is not there.
    std::optional<Render> presetRender(const std::string& presetId, int width, int height);

    // The input cover-cut to the size, cut once per size and input.
    cv::Mat scaledInput(int width, int height);
    // Tones down a State's size-like effects for a picture of thumbnail size.
    static void scaleStateForThumbnail(State& state);

    // For quitting: true when no render runs any more within the limit.
    bool waitUntilIdle(std::chrono::milliseconds limit) const;

private:
    struct Waiting {
        Key key;
        Wanted wanted;
        Prepare prepare;
        Answer answer;
    };
    // The renders started and not yet ended (a render dropped unrun ends too).
    struct RunningCount {
        mutable std::mutex mutex;
        mutable std::condition_variable idle;
        int count = 0;
    };
    class RunningMark;
    // Starts what waits, in the order asked, while it may.
    void admitWaiting();
    void start(Key key, Render render, Answer answer);

    cv::Mat input_;
    std::map<std::pair<int, int>, cv::Mat> sizeCache_;
    std::deque<Waiting> waiting_;
    std::shared_ptr<RunningCount> running_ = std::make_shared<RunningCount>();
    BackgroundLane renders_;
    rx::Disposable deviceNews_;
    rx::Disposable profileNews_;
};

} // namespace lumivant
