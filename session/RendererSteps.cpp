// The ten steps of the document renderer, on the job threads of its sequences. No step lets an
// exception out: each ends with a log line instead and keeps what was stored before.
#include "session/Renderer.h"

#include "app/LargeMemory.h"
#include "app/Log.h"
#include "gpu/LaunchPriority.h"
#include "gpu/MemoryPool.h"
#include "imaging/ColorToneTransform.h"
#include "imaging/DisplayPicture.h"
#include "imaging/IccManager.h"
#include "imaging/WorkingSpace.h"
#include "imaging/ImageConversions.h"
#include "imaging/ImageGeometry.h"
#include "imaging/ImageRoadMemory.h"
#include "imaging/UniLoader.h"
#include "processor/RoadLook.h"
#include "profiles/CoreAssetsManager.h"
#include "session/DeviceManager.h"
#include "session/LumivantProcessor.h"
#include "session/RendererListener.h"
#include "state/SourceProfile.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace lumivant {

namespace {
constexpr std::string_view kRendererStepsTag = "[Doc Renderer]";

bool hasArea(const Viewport::Size& size) { return size.width > 0 && size.height > 0; }

cv::Size toCvSize(const Viewport::Size& size) { return {size.width, size.height}; }
} // namespace

// A loader with the edit it reads (raw sections) and writes (the file's profile name). The edit is
// the loader's own: only the job of its sequence touches it, so the inputs never race with it.
struct Renderer::LoadingFile {
    EditSettings edit;
    std::unique_ptr<UniLoader> loader;
    // The image's memory through decode and film, held while the document lives (the renderer
    // holds its loader), for the road it was reserved for; or why the image was refused.
    std::mutex memoryLock; // the reservation and its road: the loader's job and setState
    ImageMemoryBudget::Reservation memory;
    std::optional<ImageRoadSize> road;
    Error refused;
};

std::shared_ptr<Renderer::LoadingFile> Renderer::makeLoadingFile(bool halfSize) const {
    auto file = std::make_shared<LoadingFile>();
    file->loader = UniLoader::create(path_, &file->edit, halfSize, prefer16Bit_);
    return file;
}

void Renderer::stepStarting(RenderSequenceId sequence, int step) const {
    if (hooks_.stepStarting) {
        hooks_.stepStarting(sequence, step);
    }
}

std::chrono::steady_clock::time_point Renderer::now() const {
    return hooks_.now ? hooks_.now() : std::chrono::steady_clock::now();
}

template <class Call> void Renderer::tell(Call call) {
    if (listener_) {
        call(*listener_, *this);
    }
}

void Renderer::prepareLoaderEdit(LoadingFile& file) const {
    std::lock_guard lock(inputMutex_);
    file.edit.apple_raw = edit_.apple_raw;
    file.edit.lum_raw = edit_.lum_raw;
    file.edit.source.icc_profile.clear();
}

// A profile chosen in the edit stays; an edit without one takes the file's.
void Renderer::takeSourceProfile(const LoadingFile& file) {
    std::lock_guard lock(inputMutex_);
    filesProfile_ = file.edit.source.icc_profile;
    edit_.source.icc_profile = sourceProfileOf(edit_.source, filesProfile_);
}

// A reduced decode never replaces a full one of its own or a newer load generation (it may finish
// after it). A stored source starts the crop sequence, with the crop stored at that moment.
void Renderer::storeSource(cv::Mat image, std::uint64_t generation, bool full) {
    cv::Mat replaced; // freed after the locks
    std::lock_guard sourceLock(sourceMutex_);
    if (!full && source_.full && source_.generation >= generation) {
        return;
    }
    replaced = std::exchange(source_.image, std::move(image));
    source_.generation = generation;
    source_.full = full;
    std::lock_guard inputLock(inputMutex_);
    pushPreparation(3, edit_.crop);
}

// Step 1: a raw file opened at reduced size gets a full-size loader, whose decode follows on the
// loader2 sequence while this sequence decodes the reduced image. Both decode from the one reading
// of the file: a later decode (a raw-settings change) never opens the path again, which may by then
// name another file or none.
void Renderer::ld_step_load(std::uint64_t) {
    stepStarting(RenderSequenceId::loader, 1);
    prepareLoaderEdit(*loader_);
    if (!reserveImageMemory(*loader_)) return;
    loader_->loader->load();
    takeSourceProfile(*loader_);
    if (!loader_->loader->isReduced()) {
        return;
    }
    auto full = std::make_shared<LoadingFile>();
    full->loader = loader_->loader->fullSizeLoader(&full->edit);
    if (!full->loader) full = makeLoadingFile(false);
    std::lock_guard lock(inputMutex_);
    fullLoader_ = std::move(full);
    // The current generation: a raw-settings change made during the load has pushed no full
    // decode (there was no full loader yet), so this one must carry it.
    loader2Sequence_.push(1, loadGeneration_.load());
}

bool Renderer::reserveImageMemory(LoadingFile& file) const {
    {
        std::lock_guard lock(file.memoryLock);
        file.memory = {}; // a load again gives back the last load's before it asks anew
        file.road.reset();
    }
    file.refused = {};
    RoadLook look;
    {
        std::lock_guard lock(inputMutex_);
        look = processor::road_look(edit_.state);
    }
    const std::optional<ImageRoadSize> road = imageRoadOf(path_, ImageRoad::editor, prefer16Bit_, look);
    if (!road) return true; // nothing reserved: the loader says why the file cannot be decoded
    auto held = ImageMemoryBudget::process().reserve(*road, path_); // may wait for others to end
    if (!held) {
        log(levels::error, kRendererStepsTag, "Image refused:", held.error().message());
        file.refused = held.error();
        return false;
    }
    std::lock_guard input(inputMutex_); // a State set while it waited is the look now
    std::lock_guard lock(file.memoryLock);
    file.memory = std::move(*held);
    file.road = road;
    file.road->look = processor::road_look(edit_.state);
    ImageMemoryBudget::process().resize(file.memory, imageRoadBytes(*file.road));
    return true;
}

// A look that keeps the unprocessed frame or adds bloom, halation or grain takes more than the one
// the image was opened with, a lighter one less: the reservation follows it.
void Renderer::followLookInMemory(const State& state) {
    LoadingFile& file = *loader_;
    std::lock_guard lock(file.memoryLock);
    if (!file.road) return;
    file.road->look = processor::road_look(state);
    ImageMemoryBudget::process().resize(file.memory, imageRoadBytes(*file.road));
}

void Renderer::ld_step_decode(std::uint64_t generation) {
    stepStarting(RenderSequenceId::loader, 2);
    if (loader_->refused) { // nothing decoded: the image would take more memory than there is
        noteLoadFailure(loader_->refused, false, {});
        storeSource(cv::Mat(), generation, true);
        return;
    }
    prepareLoaderEdit(*loader_);
    loader_->loader->decode();
    noteLoadFailure(*loader_->loader);
    // Where the loader's next decode makes new pixels (a raw file's), the source alone holds them:
    // a reduced decode's go as soon as the full one replaces them.
    storeSource(loader_->loader->image(), generation, !loader_->loader->isReduced());
    loader_->loader->releaseImage();
}

// After a decode: why it gave no image, or nothing when it gave one.
void Renderer::noteLoadFailure(const UniLoader& loader) {
    noteLoadFailure(loader.error(), !loader.image().empty(), loader.warning());
}

void Renderer::noteLoadFailure(const Error& why, bool gaveImage, const std::string& warning) {
    std::lock_guard lock(sourceMutex_);
    if (gaveImage) {
        loadFailure_.clear();
        loadFailureTaken_ = false;
        if (!loadWarningTaken_) loadWarning_ = warning; // told once, not again at each reload
    } else if (!loadFailureTaken_) { // told once, not again at each reload of the same file
        loadFailure_ = why.ok() || why.message().empty() ? std::string("no decoder reads this file") : why.message();
    }
}

std::string Renderer::takeLoadFailure() {
    std::lock_guard lock(sourceMutex_);
    if (!loadFailure_.empty())
        loadFailureTaken_ = true;
    return std::exchange(loadFailure_, {});
}

std::string Renderer::takeLoadWarning() {
    std::lock_guard lock(sourceMutex_);
    if (!loadWarning_.empty())
        loadWarningTaken_ = true;
    return std::exchange(loadWarning_, {});
}

std::shared_ptr<Renderer::LoadingFile> Renderer::fullLoadingFile() const {
    std::lock_guard lock(inputMutex_);
    return fullLoader_;
}

void Renderer::ld2_step_load(std::uint64_t) {
    stepStarting(RenderSequenceId::loader2, 1);
    const std::shared_ptr<LoadingFile> file = fullLoadingFile();
    prepareLoaderEdit(*file);
    file->loader->load();
}

// A decode of an older generation is dropped: the raw settings changed and a newer decode is queued.
// The decode waits for the canvas's first film picture (render_schedule::decide).
void Renderer::ld2_step_decode(std::uint64_t generation) {
    stepStarting(RenderSequenceId::loader2, 2);
    if (generation != loadGeneration_) {
        return; // not even started: a full decode takes seconds
    }
    FilmInput unused;
    if (awaitStart({render_schedule::Job::fullDecode, render_schedule::Moment::starting, {}},
                   RenderSequenceId::loader2, unused) == render_schedule::Step::giveWay ||
        generation != loadGeneration_) {
        return;
    }
    const std::shared_ptr<LoadingFile> file = fullLoadingFile();
    prepareLoaderEdit(*file);
    file->loader->decode();
    if (generation != loadGeneration_) {
        return;
    }
    storeSource(file->loader->image(), generation, true);
    file->loader->releaseImage();
}

// Step 3: rotation, perspective and the crop rectangle of the request's crop. An empty source
// (a file that did not load) gives an empty cropped image, which step 4 reports.
void Renderer::cr_step_crop(const CropSettings& crop) {
    stepStarting(RenderSequenceId::crop, 3);
    cv::Mat source;
    {
        std::lock_guard lock(sourceMutex_);
        source = source_.image;
    }
    if (source.empty() || !crop.enabled) {
        cropped_.exchange(std::move(source));
        return;
    }
    try {
        cropped_.exchange(applyAllTransforms(source, crop, true));
    } catch (const std::invalid_argument& e) {
        log(levels::error, kRendererStepsTag, e.what()); // "Invalid crop settings": the last cropped image stays
    } catch (const std::exception& e) {
        log(levels::error, kRendererStepsTag, "cr_step_crop:", e.what());
    }
}

// Step 4: raw tone (raster images too), the source profile into the working space, the thumbnail.
void Renderer::cr_step_prepare() {
    stepStarting(RenderSequenceId::crop, 4);
    ToneSettings tone;
    std::string profileName;
    std::uint64_t seen = 0;
    {
        std::lock_guard lock(inputMutex_);
        tone = mode_ == decoder_mode::platform_raw ? edit_.apple_raw.tone : edit_.lum_raw.tone;
        profileName = edit_.source.icc_profile;
        seen = preparations_;
    }
    const cv::Mat cropped = cropped_.get();
    if (cropped.empty()) {
        log(levels::warning, kRendererStepsTag, "cr_step_prepare: cropped source is empty");
        // A failed load is announced too, so that whoever waits for the source stops waiting:
        // the prepared size tells it (empty, or the last load's, which stays).
        tell([](RendererListener& l, Renderer& r) { l.onSourcePrepared(r); });
        preparationEnded(seen, false);
        return;
    }
    try {
        // A tone that changes nothing shares the cropped image's pixels (a stored image is never
        // written) instead of holding a copy of them beside it.
        cv::Mat prepared = imaging::toneLeavesUnchanged(tone, cropped.type()) ? cropped
                           : cropped.type() == CV_16UC3                         ? imaging::adjustToneBGR16_LUT(cropped, tone)
                                                                                : imaging::adjustToneBGR_LUT(cropped, tone);
        if (!convertToWorkingSpace(prepared, profileName, IccManager::instance())) {
            // Shown as it is rather than not at all; the transform logged why.
            log(levels::error, kRendererStepsTag, "cr_step_prepare: the colour conversion from", profileName,
                "failed, the image is shown unconverted");
        }
        prepared_.exchange(Prepared{prepared, ++preparedCount_});
        {
            // A run under way films the image before: no run of this one repeats it (it still
            // holds the machine until it ends).
            std::lock_guard lock(inputMutex_);
            viewportFilmRunsOfPreparedImage_.clear();
        }
        thumbnail_.exchange(cropResizeCoverCrop(prepared, kThumbnailSide, kThumbnailSide));
    } catch (const std::exception& e) {
        log(levels::error, kRendererStepsTag, "cr_step_prepare:", e.what());
        preparationEnded(seen, false);
        return;
    }
    tell([](RendererListener& l, Renderer& r) { l.onSourcePrepared(r); });
    preparationEnded(seen, true);
}

// A new prepared image is cut and filmed with the newest State. Without one, a State input that
// waited for it is filmed over the image kept, once no other preparation is on its way.
void Renderer::preparationEnded(std::uint64_t seen, bool prepared) {
    std::lock_guard lock(inputMutex_);
    preparationsSeen_ = std::max(preparationsSeen_, seen);
    if (prepared) {
        stateAwaitsPreparation_ = false;
        pushViewport(5, currentViewport_);
        pushWholeFrame(9);
    } else if (stateAwaitsPreparation_ && preparationsSeen_ == preparations_) {
        stateAwaitsPreparation_ = false;
        pushViewport(7, currentViewport_);
    }
}

// Step 5: the visible rectangle of the prepared image at the on-screen size.
void Renderer::vp_step_viewport(const ViewportRequest& request) {
    stepStarting(RenderSequenceId::viewport, 5);
    const Viewport& viewport = request.viewport;
    if (!hasArea(viewport.displaySize)) {
        return;
    }
    const Prepared stamped = prepared_.get();
    const cv::Mat& prepared = stamped.image;
    if (prepared.empty()) {
        return;
    }
    // A viewport computed for another prepared image (the crop, the tone or the source changed
    // since) is never cut from this one: the view hears of the new image and asks anew. Its slot
    // is emptied, so that steps 6 to 8 do not show the old image's cut again as this request's.
    if (viewport.imageSize != Viewport::Size{prepared.cols, prepared.rows} ||
        (viewport.prepared != 0 && viewport.prepared != stamped.number)) {
        viewportSource_.offer({viewport, request.order, cv::Mat()});
        return;
    }
    const Viewport::Rect& r = viewport.pixelRect;
    if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 || r.x + r.width > prepared.cols ||
        r.y + r.height > prepared.rows) {
        log(levels::error, kRendererStepsTag, "Viewport pixelRect out of bounds. Image:", prepared.cols, "x", prepared.rows,
            "Rect: x=", r.x, "y=", r.y, "w=", r.width, "h=", r.height);
        return;
    }
    try {
        cv::Mat scaled;
        cv::resize(prepared(cv::Rect(r.x, r.y, r.width, r.height)), scaled, toCvSize(viewport.displaySize), 0.0, 0.0,
                   cv::INTER_LINEAR);
        viewportSource_.offer({viewport, request.order, std::move(scaled), 0, false, stamped.number});
    } catch (const std::exception& e) {
        log(levels::error, kRendererStepsTag, "vp_step_viewport:", e.what());
    }
}

namespace {
// The slot's content when it was made for this viewport; an empty image otherwise (a newer
// viewport has replaced it, and this job's work is stale).
template <class Slot> auto contentFor(const Slot& slot, const Viewport& viewport) {
    auto stamped = slot.get();
    if (!(stamped.viewport == viewport)) {
        stamped.image = cv::Mat();
    }
    return stamped;
}
} // namespace

// Steps 6 and 8: the picture of a viewport slot's image, when the slot still holds this viewport's.
void Renderer::storeViewportPicture(const ViewportSlot<cv::Mat>& from, ViewportSlot<QImage>& to,
                                    const ViewportRequest& request, std::string_view step) {
    try {
        const auto content = contentFor(from, request.viewport);
        if (!content.image.empty()) {
            to.offer({request.viewport, request.order, displayPicture(content.image), content.state, content.reduced});
        }
    } catch (const std::exception& e) {
        log(levels::error, kRendererStepsTag, step, e.what());
    }
}

void Renderer::vp_step_source_image(const ViewportRequest& request) {
    stepStarting(RenderSequenceId::viewport, 6);
    storeViewportPicture(viewportSource_, viewportSourcePicture_, request, "vp_step_source_image:");
    tell([](RendererListener& l, Renderer& r) { l.onViewportSourceReady(r); });
}

void Renderer::vp_step_film(const ViewportRequest& request) {
    const bool filmed = vp_step_process(request);
    if (viewportSequence_.isStopped()) {
        return;
    }
    if (!filmed) {
        // No film ran: the slot holds another request's image, shown already.
        tell([](RendererListener& l, Renderer& r) { l.onViewportProcessedReady(r); });
        return;
    }
    vp_step_processed_image(request);
}

// Step 7: the film run of the visible rectangle; the full frame follows it every time. While it
// runs, the full frame gives way (launch_priority): it never delays the viewport. The schedule
// (render_schedule::decide) chooses the run's size, ends a full-size run that a drag has made
// stale, and keeps or drops the picture; a reduced picture kept asks for the full-size run owed
// after the drag, which waits for the States to rest and is filmed by one job, of the State of
// that moment.
bool Renderer::vp_step_process(const ViewportRequest& request) {
    using render_schedule::Step;
    render_schedule::JobAt job{request.job, render_schedule::Moment::starting,
                               {request.viewport.generation, 0, true, request.order}};
    FilmInput input;
    if (request.job == render_schedule::Job::viewport) {
        stepStarting(RenderSequenceId::viewport, 7);
    }
    const Step start = awaitStart(job, RenderSequenceId::viewport, input);
    if (start == Step::giveWay) {
        return false;
    }
    if (request.job != render_schedule::Job::viewport) {
        stepStarting(RenderSequenceId::viewport, 7);
    }
    const bool reduced = start == Step::filmReduced;
    const PictureRank filming{request.viewport.generation, input.number, !reduced, request.order};
    const struct FilmingEnds {
        Renderer& renderer;
        PictureRank run;
        ~FilmingEnds() {
            std::lock_guard lock(renderer.inputMutex_);
            std::erase(renderer.viewportFilmRunsUnderWay_, run);
            std::erase(renderer.viewportFilmRunsOfPreparedImage_, run);
            renderer.noteScheduleChange();
        }
    } filmingEnds{*this, filming};
    job.moment = render_schedule::Moment::filming;
    job.run.state = input.number;
    job.run.full = !reduced;
    const launch_priority::InteractiveScope interactive([this, job] {
        return decideNow(job, RenderSequenceId::viewport).step == Step::giveWay;
    });
    try {
        FilmRun run = processViewport(request.viewport, reduced, input);
        if (run.gaveWay || interactive.superseded()) {
            return false; // the waiting request films the newer State
        }
        if (!run.image.empty()) {
            job.moment = render_schedule::Moment::filmed;
            Step fate = Step::drop;
            {
                std::lock_guard lock(inputMutex_);
                fate = render_schedule::decide(readInputs(RenderSequenceId::viewport), job).step;
                if (fate != Step::drop) {
                    viewportProcessed_.offer(
                        {request.viewport, request.order, std::move(run.image), input.number, reduced, run.prepared});
                    noteScheduleChange();
                }
            }
            if (fate != Step::drop && hooks_.viewportFilmKept) hooks_.viewportFilmKept(reduced);
            if (fate == Step::keepAndAskRunAfterDrag) {
                std::lock_guard lock(inputMutex_);
                viewportSequence_.push(7, ViewportRequest{request.viewport, ++viewportPushes_,
                                                          render_schedule::Job::runAfterDrag});
                noteScheduleChange();
            }
        }
    } catch (const std::exception& e) {
        log(levels::error, kRendererStepsTag, "vp_step_process:", e.what());
    }
    std::lock_guard lock(inputMutex_);
    pushWholeFrame(10);
    return true;
}

render_schedule::Inputs Renderer::readInputs(RenderSequenceId sequence) const {
    const bool viewport = sequence == RenderSequenceId::viewport;
    render_schedule::Inputs inputs;
    inputs.states = states_;
    inputs.viewportGeneration = currentViewport_.generation;
    switch (sequence) {
    case RenderSequenceId::viewport:
        inputs.requestWaits = viewportSequence_.hasWaiting();
        inputs.stopped = viewportSequence_.isStopped();
        break;
    case RenderSequenceId::loader2:
        inputs.requestWaits = loader2Sequence_.hasWaiting();
        inputs.stopped = loader2Sequence_.isStopped();
        break;
    default:
        inputs.requestWaits = fullFrameSequence_.hasWaiting();
        inputs.stopped = fullFrameSequence_.isStopped();
        break;
    }
    {
        const Stamped<cv::Mat> kept = viewportProcessed_.get();
        inputs.kept = kept.rank();
        inputs.keptOfPreparedImage = kept.prepared != 0 && kept.prepared == prepared_.get().number;
    }
    inputs.claimed = runAfterDragClaimed_;
    if (viewport && !viewportFilmRunsOfPreparedImage_.empty()) inputs.filming = viewportFilmRunsOfPreparedImage_.back();
    inputs.filmingReduced = viewport && std::ranges::any_of(viewportFilmRunsOfPreparedImage_,
                                                            [](const PictureRank& run) { return !run.full; });
    inputs.canvasOnDevice = viewportRunsOnDevice_ > 0;
    inputs.canvasFilming = !viewportFilmRunsUnderWay_.empty();
    const Viewport& asked = currentViewport_;
    if (asked.generation != 0 && hasArea(asked.displaySize)) {
        const bool ofOlderImage = asked.prepared != 0 && asked.prepared != prepared_.get().number;
        const bool shown =
            inputs.kept.request == asked.generation && inputs.kept.state == states_.last && inputs.kept.full;
        inputs.canvasOwed = ofOlderImage || !shown;
    }
    return inputs;
}

render_schedule::Step Renderer::awaitStart(const render_schedule::JobAt& at, RenderSequenceId sequence,
                                           FilmInput& input) {
    using render_schedule::Step;
    render_schedule::JobAt job = at;
    std::unique_lock lock(inputMutex_);
    bool waited = false;
    for (bool first = true;; first = false) {
        render_schedule::Inputs inputs = readInputs(sequence);
        input = filmInput();
        const std::uint64_t seen = scheduleChanges_;
        lock.unlock();
        inputs.now = now(); // after the reading: never older than the inputs it judges
        if (first) job.asked = inputs.now;
        const render_schedule::Decision next = render_schedule::decide(inputs, job);
        lock.lock();
        const bool films = next.step == Step::filmFull || next.step == Step::filmReduced;
        if (next.step != Step::waitUntil && next.step != Step::claimRunAfterDrag && !films) {
            return next.step;
        }
        if (scheduleChanges_ != seen) {
            continue; // ask again on what changed meanwhile
        }
        if (films || next.step == Step::claimRunAfterDrag) {
            if (next.step == Step::claimRunAfterDrag) runAfterDragClaimed_ = {input.number, job.run.request};
            // Noted before the lock is let go: a viewport job deciding meanwhile asks again and sees it.
            if (sequence == RenderSequenceId::viewport) {
                const PictureRank run{job.run.request, input.number, next.step != Step::filmReduced, job.run.push};
                viewportFilmRunsUnderWay_.push_back(run);
                viewportFilmRunsOfPreparedImage_.push_back(run);
            }
            noteScheduleChange();
            return films ? next.step : Step::filmFull;
        }
        if (!waited) {
            waited = true;
            if (hooks_.awaiting) hooks_.awaiting(job.job);
        }
        const auto changed = [this, seen] { return scheduleChanges_ != seen; };
        if (hooks_.now) {
            // A test's clock moves without telling anyone: look again every few milliseconds.
            scheduleChanged_.wait_for(lock, std::chrono::milliseconds(5), changed);
        } else {
            scheduleChanged_.wait_until(lock, next.until, changed);
        }
    }
}

render_schedule::Decision Renderer::decideNow(const render_schedule::JobAt& job, RenderSequenceId sequence) const {
    render_schedule::Inputs inputs;
    {
        std::lock_guard lock(inputMutex_);
        inputs = readInputs(sequence);
    }
    inputs.now = now();
    return render_schedule::decide(inputs, job);
}

Renderer::FilmRun Renderer::processViewport(const Viewport& viewport, bool reduced, const FilmInput& input) {
    const auto source = contentFor(viewportSource_, viewport);
    const cv::Mat& image = source.image;
    if (image.empty()) {
        return {};
    }
    const bool small = image.rows < kSmallestFilmSide || image.cols < kSmallestFilmSide;
    FilmRun run;
    if (small) {
        run.image = image;
    } else if (reduced) {
        // The film run at the reduced output size, shown at the full one.
        const double scale = dragScale_.load();
        const cv::Size size(std::max(kSmallestFilmSide, static_cast<int>(std::lround(image.cols * scale))),
                            std::max(kSmallestFilmSide, static_cast<int>(std::lround(image.rows * scale))));
        Viewport at = viewport;
        at.displaySize = {size.width, size.height};
        const auto started = now();
        const FilmRun filmed = filmProcess(image, size, at, input);
        if (filmed.gaveWay) {
            return filmed;
        }
        adaptDragScale(scale, now() - started);
        cv::resize(filmed.image, run.image, image.size(), 0.0, 0.0, cv::INTER_LINEAR);
    } else {
        run = filmProcess(image, image.size(), viewport, input);
        if (run.gaveWay) {
            return run;
        }
    }
    if (viewport.scale > 1.0f) {
        Viewport current;
        {
            std::lock_guard lock(inputMutex_);
            current = currentViewport_;
        }
        if (hasArea(current.displaySize) && toCvSize(current.displaySize) != run.image.size()) {
            cv::Mat resized;
            cv::resize(run.image, resized, toCvSize(current.displaySize), 0.0, 0.0, cv::INTER_LINEAR);
            run.image = resized;
        }
    }
    run.prepared = source.prepared;
    return run;
}

// The work of a film run grows with its pixels, the square of the scale: the next run takes the
// scale that would have fitted this one into the budget, as a step of the ladder.
void Renderer::adaptDragScale(double scale, std::chrono::steady_clock::duration took) {
    const double ms = std::chrono::duration<double, std::milli>(took).count();
    if (!(ms > 0.0)) return;
    dragScale_ = dragScaleStep(scale * std::sqrt(static_cast<double>(kDragFrameBudget.count()) / ms));
}

// Each step a quarter of a stop below the one before (half the pixels every four): the largest
// not above the fitted scale, the smallest below it. A run a little slower or quicker than the one
// before keeps its size, so the film's intermediates and the kept input and output images of that
// size serve it again instead of fresh ones.
double Renderer::dragScaleStep(double fitted) {
    double step = kDragScale;
    const double ratio = std::pow(2.0, -0.25);
    while (step > kSmallestDragScale * 1.0001 && !(fitted >= step)) step = std::max(step * ratio, kSmallestDragScale);
    return step;
}

void Renderer::vp_step_processed_image(const ViewportRequest& request) {
    stepStarting(RenderSequenceId::viewport, 8);
    storeViewportPicture(viewportProcessed_, viewportProcessedPicture_, request, "vp_step_processed_image:");
    tell([](RendererListener& l, Renderer& r) { l.onViewportProcessedReady(r); });
}

void Renderer::ff_step_source_image() {
    stepStarting(RenderSequenceId::fullFrame, 9);
    try {
        const Prepared prepared = prepared_.get();
        if (!prepared.image.empty()) {
            fullSourcePicture_.exchange({displayPicture(prepared.image), prepared.number, 0});
        }
    } catch (const std::exception& e) {
        log(levels::error, kRendererStepsTag, "ff_step_source_image:", e.what());
    }
    tell([](RendererListener& l, Renderer& r) { l.onFullSourceReady(r); });
}

// Step 10: the whole prepared frame through the film pipeline; no smallest size here. It begins
// once the States rest (waiting is none of the step's work) and is a background run: it gives way
// to viewport runs, and a newer request of its sequence or a newer State ends it at its next turn,
// telling nothing: the newer request tells, and the viewport run of the newer State asks for the
// whole frame again (on two cores the whole frame of the State before a drag held the drag's
// first pictures back).
void Renderer::ff_step_process() {
    using render_schedule::Step;
    render_schedule::JobAt job{render_schedule::Job::wholeFrame, render_schedule::Moment::starting, {}};
    FilmInput input;
    if (awaitStart(job, RenderSequenceId::fullFrame, input) == Step::giveWay) {
        return;
    }
    stepStarting(RenderSequenceId::fullFrame, 10);
    job.moment = render_schedule::Moment::filming;
    job.run.state = input.number;
    const launch_priority::BackgroundScope background([this, job] {
        return decideNow(job, RenderSequenceId::fullFrame).step == Step::giveWay;
    });
    try {
        const Prepared prepared = prepared_.get();
        if (!prepared.image.empty()) {
            const launch_priority::BackgroundFilmTurn film;
            const FilmRun run = filmProcessWhole(prepared.image, input);
            if (run.gaveWay || !launch_priority::await_turn()) {
                return;
            }
            fullProcessedPicture_.exchange({displayPicture(run.image), prepared.number, input.number});
        }
    } catch (const std::exception& e) {
        log(levels::error, kRendererStepsTag, "ff_step_process:", e.what());
    }
    tell([](RendererListener& l, Renderer& r) { l.onFullProcessedReady(r); });
}

// The stored State and the clipping switch of the last input.
Renderer::FilmInput Renderer::filmInput() const { return {edit_.state, states_.last, clipping_}; }

// The whole frame, within the device's largest image (a 16385-pixel-wide panorama is one texel
// too wide for PoCL): a larger frame is filmed scaled down and scaled back to its own size.
Renderer::FilmRun Renderer::filmProcessWhole(const cv::Mat& image, const FilmInput& input) {
    cv::Size limit;
    {
        const CommandQueueLease queue;
        limit = LumivantProcessor::largestImage(queue.get());
    }
    const cv::Mat fitted = fitWithin(image, limit);
    FilmRun run = filmFrame(fitted, input);
    if (!run.gaveWay && run.image.size() != image.size()) {
        cv::resize(run.image, run.image, image.size(), 0.0, 0.0, cv::INTER_LINEAR);
    }
    return run;
}

std::unique_ptr<LumivantProcessor> Renderer::makeProcessor() const {
    return hooks_.makeProcessor ? hooks_.makeProcessor() : std::make_unique<LumivantProcessor>();
}

// The State a film run hands to the film: the look's profiles put into effect, the clipping switch
// of its input.
State Renderer::filmState(const FilmInput& input) {
    State state = input.state;
    CoreAssetsManager::instance().applyProfiles(state);
    state.output.clipping_colors.enabled = input.clipping;
    return state;
}

// The film run of a viewport's 8- or 16-bit BGR image at `size`. A failed run gives black (the
// bridge keeps its zero output); a run whose scope is superseded gives way at its next turn and
// gives no picture. Its host images are kept from run to run (ViewportFilmBuffers): a slider move
// converts nothing and allocates no float image.
Renderer::FilmRun Renderer::filmProcess(const cv::Mat& bgr, cv::Size size, const Viewport& viewport,
                                        const FilmInput& input) {
    const FilmRun gaveWay{cv::Mat(), true};
    State state = filmState(input);
    if (!launch_priority::await_turn()) {
        return gaveWay;
    }
    std::unique_ptr<LumivantProcessor> processor = makeProcessor();
    if (hooks_.takingQueue) hooks_.takingQueue();
    const CommandQueueLease queue;
    // The full decode waits for this run now that it has the device. Its end tells no one: the
    // picture it keeps, or the end of its step, does.
    const struct OnDevice {
        Renderer& renderer;
        explicit OnDevice(Renderer& r) : renderer(r) {
            std::lock_guard lock(renderer.inputMutex_);
            ++renderer.viewportRunsOnDevice_;
            renderer.noteScheduleChange();
        }
        ~OnDevice() {
            std::lock_guard lock(renderer.inputMutex_);
            --renderer.viewportRunsOnDevice_;
        }
    } onDevice{*this};
    processor->makeInput(viewportFilmBuffers_.input(bgr, size), viewportFilmBuffers_.takeOutput(size));
    try {
        const Viewport::RectF& n = viewport.normalizedRect;
        processor->processViewport(state, queue.get(), viewport.imageSize.width, viewport.imageSize.height, n.x, n.y,
                                   n.width, n.height, viewport.displaySize.width, viewport.displaySize.height);
    } catch (const std::exception& e) {
        log(levels::error, kRendererStepsTag, "Film process error:", e.what());
    }
    const bool ended = !launch_priority::await_turn();
    FilmRun run{ended ? cv::Mat() : toBGR8(processor->output()), ended};
    cv::Mat output = processor->output();
    processor.reset(); // and its textures over the output's pixels, before another run takes them
    viewportFilmBuffers_.giveBack(std::move(output));
    return run;
}

// The whole frame's film run, on the export's road: the 8- or 16-bit pixels are made float on the
// device as the film's source and its result comes back as 8-bit BGR written there, so no float
// image of the frame is made on the host. A failed run gives black; a run whose scope is superseded
// gives way at its next turn (launch_priority::await_turn: in the full-frame step every large piece
// of work first gives way to viewport runs) and gives no picture.
Renderer::FilmRun Renderer::filmFrame(const cv::Mat& bgr, const FilmInput& input) {
    const FilmRun gaveWay{cv::Mat(), true};
    State state = filmState(input);
    if (!launch_priority::await_turn()) {
        return gaveWay;
    }
    const CommandQueueLease queue;
    // What the device's queues keep unused for their next runs (the canvas's intermediates of the
    // sizes it filmed last, on whichever queues its runs took) would lie idle beside the frame's
    // textures: it goes before they are made, and so do the heap pages the images of the runs before
    // (a drag's, the histogram's) were freed from. A viewport run meanwhile makes what it needs again.
    if (queue.get() != nullptr) MemoryPool::instance().trim_device(queue.get());
    return_freed_heap();
    // The frame's textures and intermediates go with its run: the processor goes inside the scope.
    const WorkQueueScope wholeFrame(queue.get());
    std::unique_ptr<LumivantProcessor> processor = makeProcessor();
    processor->setSourcePixels(bgr);
    bool filmed = false;
    try {
        filmed = processor->process(state, queue.get(), false);
    } catch (const std::exception& e) {
        log(levels::error, kRendererStepsTag, "Film process error:", e.what());
    }
    if (!launch_priority::await_turn()) {
        return gaveWay;
    }
    cv::Mat picture = filmed ? processor->outputBGR(queue.get()) : cv::Mat();
    if (picture.empty()) {
        picture = cv::Mat::zeros(bgr.size(), CV_8UC3);
    }
    return {std::move(picture), false};
}

} // namespace lumivant
