#include "session/RenderState.h"

#include "app/Handover.h"
#include "app/Log.h"
#include "gpu/LaunchPriority.h"
#include "imaging/ImageConversions.h"
#include "imaging/ImageGeometry.h"
#include "profiles/CoreAssetsManager.h"
#include "session/DeviceManager.h"
#include "session/LumivantProcessor.h"
#include "session/ProcessingStatus.h"
#include "state/State.h"
#include "state/presets/PresetsManager.h"

#include <exception>
#include <memory>

namespace lumivant {

namespace {

constexpr const char* kRenderStateTag = "[Thumbuilder]";

// One render on a lowered worker; works only on its own copies. Thumbnails wait behind the editor's
// picture: its film runs go first.
void runJob(const cv::Mat& rgba, State state, const RenderState::Answer& answer, std::stop_token stale) {
    const launch_priority::BackgroundScope background;
    cv::Mat output;
    {
        // Let go before the picture is delivered: the callback may wait for other renders.
        const launch_priority::BackgroundFilmTurn film;
        CoreAssetsManager::instance().applyProfiles(state);
        LumivantProcessor processor;
        processor.makeInput(rgba); // the job's own: nobody writes it
        {
            const CommandQueueLease queue;
            try {
                processor.process(state, queue.get(), true);
            } catch (const std::exception& e) {
                log(levels::error, kRenderStateTag, "Film process error:", e.what());
            }
        }
        // A failed run leaves the processor's zeros.
        output = processor.output().clone();
    }
    answer(output, std::move(stale));
}

} // namespace

// Counts a render from its start to its end or its drop unrun, and has the render state look
// again at what waits once it ends.
class RenderState::RunningMark {
public:
    explicit RunningMark(std::shared_ptr<RunningCount> running) : running_(std::move(running)) {
        std::lock_guard lock(running_->mutex);
        ++running_->count;
    }
    ~RunningMark() {
        {
            std::lock_guard lock(running_->mutex);
            --running_->count;
        }
        running_->idle.notify_all();
        postToApplication([] { RenderState::instance().admitWaiting(); });
    }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

private:
    std::shared_ptr<RunningCount> running_;
};

RenderState& RenderState::instance() {
    static RenderState state;
    return state;
}

RenderState::RenderState()
    : renders_(std::string(kRenderStateTag) + " render", BackgroundLane::Kind::newestWinsPerKey,
               BackgroundLane::End::leaves, BackgroundWork::program(), BackgroundWork::Priority::lowered),
      // What made processing not ready has ended: the device's preparation, the profiles' reload.
      deviceNews_(GpuDeviceManager::waitSubject().subscribe([](DeviceWait news) {
          if (!news.waiting) RenderState::instance().admitWaiting();
      })),
      profileNews_(CoreAssetsManager::instance().reloadedSubject().subscribe(
          [](bool) { postToApplication([] { RenderState::instance().admitWaiting(); }); })) {}

void RenderState::setInputImage(const cv::Mat& image) {
    input_ = image.clone();
    sizeCache_.clear();
    admitWaiting();
}

void RenderState::clearInputImage() {
    input_ = cv::Mat();
    sizeCache_.clear();
}

bool RenderState::isReady() const { return ProcessingStatus::checkReady() && running() <= renderLimit; }

int RenderState::running() const {
    std::lock_guard lock(running_->mutex);
    return running_->count;
}

bool RenderState::waitUntilIdle(std::chrono::milliseconds limit) const {
    std::unique_lock lock(running_->mutex);
    return running_->idle.wait_for(lock, limit, [this] { return running_->count == 0; });
}

void RenderState::request(Key key, Prepare prepare, Answer answer, Wanted wanted) {
    withdraw(key);
    waiting_.push_back({key, std::move(wanted), std::move(prepare), std::move(answer)});
    admitWaiting();
}

void RenderState::withdraw(Key key) {
    std::erase_if(waiting_, [key](const Waiting& waiting) { return waiting.key == key; });
    renders_.cancel(key);
}

void RenderState::admitWaiting() {
    for (auto next = waiting_.begin(); next != waiting_.end();) {
        // The readiness prompts the user once: asked only for a request its widget wants now (never
        // for a preset list shown before any document).
        if (next->wanted && !next->wanted()) {
            ++next;
            continue;
        }
        if (!isReady()) return;
        std::optional<Render> render = next->prepare();
        if (!render) {
            ++next; // the input it renders over is not there yet
            continue;
        }
        Waiting admitted = std::move(*next);
        next = waiting_.erase(next);
        start(admitted.key, std::move(*render), std::move(admitted.answer));
    }
}

void RenderState::start(Key key, Render render, Answer answer) {
    if (render.rgba.empty() || !render.state) {
        answer(cv::Mat(), {});
        return;
    }
    // The render reads the pixels in place: whoever prepared them never writes them again.
    renders_.post(key, [render = std::move(render), answer = std::move(answer),
                        mark = std::make_shared<RunningMark>(running_)](std::stop_token stale) {
        if (stale.stop_requested()) return;
        runJob(render.rgba, *render.state, answer, std::move(stale));
    });
}

void RenderState::scaleStateForThumbnail(State& state) {
    constexpr float grainScale = 0.07f, lightScale = 0.1f;
    state.grain_options.scale.value *= grainScale;
    state.grain_options.amount.value *= grainScale;
    states::Halation& halation = state.halation_options;
    for (states::RangedValue* value : {&halation.local_diffusion, &halation.power, &halation.global_diffusion, &halation.opacity}) {
        value->value *= lightScale;
    }
    states::Bloom& bloom = state.bloom_options;
    for (states::RangedValue* value : {&bloom.bloom.diffusion_amount, &bloom.bloom.brightness_amplify, &bloom.impact}) {
        value->value *= lightScale;
    }
}

cv::Mat RenderState::scaledInput(int width, int height) {
    const std::pair<int, int> size{width, height};
    if (auto found = sizeCache_.find(size); found != sizeCache_.end()) return found->second;
    cv::Mat cut = cropResizeCoverCrop(input_, width, height);
    sizeCache_.emplace(size, cut);
    return cut;
}

std::optional<RenderState::Render> RenderState::presetRender(const std::string& presetId, int width, int height) {
    if (input_.empty()) {
        return std::nullopt;
    }
    const PresetEntry* preset = PresetsManager::instance().findPreset(presetId);
    if (preset == nullptr) {
        log(levels::error, kRenderStateTag, "Preset not found", presetId);
        return Render{};
    }
    auto state = std::make_shared<State>(preset->state);
    scaleStateForThumbnail(*state);
    return Render{toFloatRGBA(scaledInput(width, height)), std::move(state)};
}

} // namespace lumivant
