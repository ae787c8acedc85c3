#include "session/RenderState.h"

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

// One render on its own thread; works only on its own copies. Thumbnails wait behind the editor's
// picture: its film runs go first.
void runJob(const cv::Mat& rgba, State state, const RenderState::Callback& callback) {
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
    callback(output);
}

} // namespace

RenderState& RenderState::instance() {
    static RenderState state;
    return state;
}

RenderState::RenderState() : jobs_(kRenderStateTag, "Render job failed:") {}

void RenderState::setInputImage(const cv::Mat& image) {
    input_ = image.clone();
    sizeCache_.clear();
}

void RenderState::clearInputImage() {
    input_ = cv::Mat();
    sizeCache_.clear();
}

bool RenderState::isReady() const { return ProcessingStatus::checkReady() && running() <= renderLimit; }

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

void RenderState::renderPreset(const std::string& presetId, int width, int height, Callback callback) {
    const PresetEntry* preset = PresetsManager::instance().findPreset(presetId);
    if (preset == nullptr) {
        log(levels::error, kRenderStateTag, "Preset not found", presetId);
        callback(cv::Mat());
        return;
    }
    State state = preset->state;
    scaleStateForThumbnail(state);
    if (input_.empty()) {
        log(levels::error, kRenderStateTag, "No current document - can't render preset", presetId);
        callback(cv::Mat());
        return;
    }
    renderAsync(toFloatRGBA(scaledInput(width, height)), state, std::move(callback));
}

void RenderState::renderAsync(const cv::Mat& rgba, const State& state, Callback callback) {
    if (rgba.empty()) {
        log(levels::error, kRenderStateTag, "Input image is null (render state)");
        return;
    }
    // The render reads the caller's pixels in place: they are never written again by the callers.
    jobs_.start([image = rgba, state = std::make_shared<State>(state), callback = std::move(callback)] {
        runJob(image, *state, callback);
    });
}

} // namespace lumivant
