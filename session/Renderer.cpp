#include "session/Renderer.h"

#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "gpu/LaunchPriority.h"
#include "session/GestureStep.h"
#include "state/SourceProfile.h"

#include <utility>

namespace lumivant {

namespace {
// The UI state's clipping switch; the UI state belongs to the GUI thread, which every input runs on.
bool clippingSwitch() { return UIStateStore::instance().state().settings.clipping; }

// A job of the canvas's own sequences (a new image prepared, the viewport cut and filmed): while
// it runs, background launches (thumbnails, the histogram, whole frames) wait, not only during
// its film run: their kernels would otherwise be queued ahead of it while it prepares or cuts.
void startCanvasJob(std::function<void()> job) {
    startOnKeptThread([job = std::move(job)] {
        const launch_priority::InteractiveScope canvas;
        job();
    });
}
} // namespace

std::shared_ptr<Renderer> Renderer::Make(std::string path, std::int32_t mode,
                                         std::shared_ptr<RendererListener> listener, RendererHooks hooks) {
    return std::make_shared<Renderer>(std::move(path), mode, std::move(listener), std::move(hooks));
}

Renderer::Renderer(std::string path, std::int32_t mode, std::shared_ptr<RendererListener> listener,
                   RendererHooks hooks)
    : path_(std::move(path)), listener_(std::move(listener)), hooks_(std::move(hooks)), mode_(mode),
      prefer16Bit_(Settings::instance().system.prefer16BitProcessing), loaderSequence_(1), loader2Sequence_(1),
      cropSequence_(1, startCanvasJob), viewportSequence_(2, startCanvasJob), fullFrameSequence_(1) {
    make_loader_sequence();
    make_loader2_sequence();
    make_crop_sequence();
    make_vp_sequence();
    make_ff_sequence();
    loader_ = makeLoadingFile(true);
}

Renderer::~Renderer() {
    // Every flag first: a job of one sequence may still push work to another.
    stop();
    loaderSequence_.waitIdle();
    loader2Sequence_.waitIdle();
    cropSequence_.waitIdle();
    viewportSequence_.waitIdle();
    fullFrameSequence_.waitIdle();
    if (hooks_.destroyed) hooks_.destroyed();
}

void Renderer::make_loader_sequence() {
    if (loaderSequence_.hasSteps()) return;
    loaderSequence_.addStep(1, [this](const std::uint64_t& g) { ld_step_load(g); });
    loaderSequence_.addStep(2, [this](const std::uint64_t& g) { ld_step_decode(g); });
}

void Renderer::make_loader2_sequence() {
    if (loader2Sequence_.hasSteps()) return;
    loader2Sequence_.addStep(1, [this](const std::uint64_t& g) { ld2_step_load(g); });
    loader2Sequence_.addStep(2, [this](const std::uint64_t& g) { ld2_step_decode(g); });
}

void Renderer::make_crop_sequence() {
    if (cropSequence_.hasSteps()) return;
    cropSequence_.addStep(3, [this](const CropSettings& crop) { cr_step_crop(crop); });
    cropSequence_.addStep(4, [this](const CropSettings&) { cr_step_prepare(); });
}

void Renderer::make_vp_sequence() {
    if (viewportSequence_.hasSteps()) return;
    viewportSequence_.addStep(5, [this](const ViewportRequest& r) { vp_step_viewport(r); });
    viewportSequence_.addStep(6, [this](const ViewportRequest& r) { vp_step_source_image(r); });
    // Steps 7 and 8 are one action: the picture step learns from the film step whether it ran.
    viewportSequence_.addStep(7, [this](const ViewportRequest& r) { vp_step_film(r); });
}

void Renderer::make_ff_sequence() {
    if (fullFrameSequence_.hasSteps()) return;
    fullFrameSequence_.addStep(9, [this](const std::int32_t&) { ff_step_source_image(); });
    fullFrameSequence_.addStep(10, [this](const std::int32_t&) { ff_step_process(); });
}

// Inputs. Each stores under the input lock and pushes under it too, so that a step that reads
// a stored value and pushes it never overtakes a newer input.

void Renderer::setEditSettings(const EditSettings& edit) {
    const bool clipping = clippingSwitch();
    std::lock_guard lock(inputMutex_);
    edit_ = edit;
    clipping_ = clipping;
    ++states_.last;
    noteScheduleChange();
    // A new load: a full decode of an earlier one still running must not land after it.
    loaderSequence_.push(1, ++loadGeneration_);
}

void Renderer::setRawSettings(const EditSettings& edit) {
    std::lock_guard lock(inputMutex_);
    edit_.apple_raw = edit.apple_raw;
    edit_.lum_raw = edit.lum_raw;
    const std::uint64_t generation = ++loadGeneration_;
    loaderSequence_.push(2, generation);
    if (fullLoader_) {
        loader2Sequence_.push(2, generation);
    }
}

void Renderer::setCrop(const CropSettings& crop) {
    std::lock_guard lock(inputMutex_);
    edit_.crop = crop;
    pushPreparation(3, crop);
}

// A source that names no profile (Reset All) is read in the file's own, as the next open reads it;
// before the load has named that one, the load fills it in.
void Renderer::setSource(const SourceSettings& source) {
    std::lock_guard lock(inputMutex_);
    edit_.source = source;
    edit_.source.icc_profile = sourceProfileOf(source, filesProfile_);
    pushPreparation(4, edit_.crop);
}

void Renderer::setRawTone(const EditSettings& edit) {
    std::lock_guard lock(inputMutex_);
    if (mode_ == decoder_mode::platform_raw) {
        edit_.apple_raw.tone = edit.apple_raw.tone;
    } else {
        edit_.lum_raw.tone = edit.lum_raw.tone;
    }
    pushPreparation(4, edit_.crop);
}

void Renderer::setState(const State& state) {
    const bool clipping = clippingSwitch();
    const auto at = now();
    std::lock_guard lock(inputMutex_);
    edit_.state = state;
    followLookInMemory(state);
    clipping_ = clipping;
    // The number and both times as one record: a job reads them together or not at all.
    states_ = render_schedule::withStateInput(states_, at, GestureStep::reporting());
    noteScheduleChange();
    if (preparationsSeen_ != preparations_) {
        stateAwaitsPreparation_ = true; // the coming prepared image's viewport run films this State
        return;
    }
    pushViewport(7, currentViewport_);
}

std::uint64_t Renderer::setViewport(Viewport viewport) {
    std::lock_guard lock(inputMutex_);
    viewport.generation = ++viewportGeneration_;
    currentViewport_ = viewport;
    pushViewport(5, viewport);
    return viewport.generation;
}

void Renderer::pushViewport(int step, const Viewport& viewport) {
    viewportSequence_.push(step, ViewportRequest{viewport, ++viewportPushes_});
    noteScheduleChange();
}

void Renderer::pushWholeFrame(int step) {
    fullFrameSequence_.push(step, 0);
    noteScheduleChange();
}

void Renderer::noteScheduleChange() {
    ++scheduleChanges_;
    scheduleChanged_.notify_all();
}

void Renderer::pushPreparation(int step, const CropSettings& crop) {
    ++preparations_;
    cropSequence_.push(step, crop);
}

void Renderer::stop() {
    loaderSequence_.stop();
    loader2Sequence_.stop();
    cropSequence_.stop();
    viewportSequence_.stop();
    fullFrameSequence_.stop();
    std::lock_guard lock(inputMutex_);
    noteScheduleChange(); // waiting jobs end
}

bool Renderer::isStopped() const { return viewportSequence_.isStopped(); }

bool Renderer::isIdle() const {
    return !loaderSequence_.isRunning() && !loader2Sequence_.isRunning() && !cropSequence_.isRunning() &&
           !viewportSequence_.isRunning() && !fullFrameSequence_.isRunning();
}

bool Renderer::waitUntilIdle(std::chrono::steady_clock::time_point deadline) {
    // Each in turn: a sequence's job may push to a later sequence, never to an earlier one.
    bool idle = loaderSequence_.waitIdleUntil(deadline);
    idle = loader2Sequence_.waitIdleUntil(deadline) && idle;
    idle = cropSequence_.waitIdleUntil(deadline) && idle;
    idle = viewportSequence_.waitIdleUntil(deadline) && idle;
    idle = fullFrameSequence_.waitIdleUntil(deadline) && idle;
    return idle && isIdle();
}

bool Renderer::waitUntilRunning(RenderSequenceId sequence, std::uint64_t count,
                                std::chrono::steady_clock::time_point deadline) {
    switch (sequence) {
    case RenderSequenceId::loader: return loaderSequence_.waitRunningUntil(count, deadline);
    case RenderSequenceId::loader2: return loader2Sequence_.waitRunningUntil(count, deadline);
    case RenderSequenceId::crop: return cropSequence_.waitRunningUntil(count, deadline);
    case RenderSequenceId::viewport: return viewportSequence_.waitRunningUntil(count, deadline);
    case RenderSequenceId::fullFrame: return fullFrameSequence_.waitRunningUntil(count, deadline);
    }
    return false;
}

// Accessors: a shared copy under the buffer's lock (stored images never change), the deep copy
// outside it, so no reader holds a lock for longer than a reference count.

cv::Mat Renderer::sourceImage() const {
    cv::Mat image;
    {
        std::lock_guard lock(sourceMutex_);
        image = source_.image;
    }
    return image.clone();
}

cv::Mat Renderer::sharedSourceImage() const {
    std::lock_guard lock(sourceMutex_);
    return source_.image;
}

cv::Size Renderer::sourceSize() const {
    std::lock_guard lock(sourceMutex_);
    return source_.image.size();
}

cv::Mat Renderer::preparedImage() const { return prepared_.get().image.clone(); }

cv::Mat Renderer::sharedPreparedImage() const { return prepared_.get().image; }

cv::Size Renderer::preparedSize() const { return prepared_.get().image.size(); }

Renderer::PreparedStamp Renderer::preparedStamp() const {
    const Prepared prepared = prepared_.get();
    return {prepared.image.size(), prepared.number};
}

int Renderer::bitDepth() const { return prepared_.get().image.depth() == CV_16U ? 16 : 8; }

cv::Mat Renderer::thumbnailImage() const { return thumbnail_.get().clone(); }

QImage Renderer::viewportSourceImage() const { return viewportSourcePicture_.get().image; }

std::uint64_t Renderer::viewportSourceTag() const { return viewportSourcePicture_.get().viewport.generation; }

QImage Renderer::viewportProcessedImage() const { return viewportProcessedPicture_.get().image; }

std::uint64_t Renderer::viewportProcessedTag() const { return viewportProcessedPicture_.get().viewport.generation; }

Renderer::TaggedPicture Renderer::viewportSourcePicture() const {
    const auto tagged = viewportSourcePicture_.get();
    return {tagged.image, tagged.viewport.generation, tagged.state, tagged.reduced};
}

Renderer::TaggedPicture Renderer::viewportProcessedPicture() const {
    const auto tagged = viewportProcessedPicture_.get();
    return {tagged.image, tagged.viewport.generation, tagged.state, tagged.reduced};
}

QImage Renderer::fullSourceImage() const { return fullSourcePicture_.get().image; }

QImage Renderer::fullProcessedImage() const { return fullProcessedPicture_.get().image; }

Renderer::TaggedPicture Renderer::fullSourcePicture() const { return fullSourcePicture_.get(); }

Renderer::TaggedPicture Renderer::fullProcessedPicture() const { return fullProcessedPicture_.get(); }

Renderer::TaggedPicture Renderer::currentWholeFilmPicture() const {
    const TaggedPicture full = fullProcessedPicture_.get();
    const Stamped<QImage> viewport = viewportProcessedPicture_.get();
    std::lock_guard lock(inputMutex_);
    const std::uint64_t prepared = prepared_.get().number;
    if (preparations_ != preparationsSeen_ || prepared == 0) return {};
    // The canvas's own first: the size it is shown at. The view's fit may round a last row or
    // column of the image off its viewport.
    const Viewport::Rect& part = viewport.viewport.pixelRect;
    const Viewport::Size& of = viewport.viewport.imageSize;
    const bool whole = part.x <= 1 && part.y <= 1 && part.x + part.width >= of.width - 1 &&
                       part.y + part.height >= of.height - 1;
    if (!viewport.image.isNull() && whole && viewport.viewport.prepared == prepared &&
        viewport.state == states_.last && !viewport.reduced) {
        return {viewport.image, prepared, viewport.state, false};
    }
    if (!full.image.isNull() && full.tag == prepared && full.state == states_.last && !full.reduced) return full;
    return {};
}

EditSettings Renderer::editSettings() const {
    std::lock_guard lock(inputMutex_);
    return edit_;
}

} // namespace lumivant
