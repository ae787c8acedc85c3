#pragma once
// The staged background renderer of one open image: it turns the file and its edit state into
// the pictures the editor shows. Ten steps on five render sequences:
//   loader   (1 load, 2 decode; a raw file at half size first)   loader2 (1, 2: the full-size decode)
//   crop     (3 crop, 4 prepare: raw tone, working colour space, 1000 x 1000 thumbnail)
//   viewport (5 cut the visible rectangle, 6 its picture, 7 film process it, 8 that picture)
//   full frame (9 the prepared frame's picture, 10 the film-processed frame's picture)
// Each input restarts the work at the first step it affects and keeps everything before it (a
// State input while a crop, tone or source change prepares a new image waits for that image). A
// viewport step always finishes and shows its picture, so a burst of State inputs (a slider drag)
// shows pictures while the newer inputs collapse into one waiting request; while the States
// stream in, the viewport is film-processed at a reduced size (dragScale) and shown scaled up,
// and once they rest it is processed again at full size. The full-frame film step waits until
// State inputs rest and ends early when a newer request waits for its sequence. Of any burst the
// last input's pictures, at full size, are the ones that stay. What a film step does next (its
// size, waiting, giving way, keeping its picture) is decided by render_schedule::decide over one
// reading of the inputs (session/RenderSchedule.h); the waits are on a condition variable that
// every input and every kept picture wakes.
// Inputs run on the GUI thread and return at once; the steps run on the sequences' job threads
// and tell the listener after each picture. Every image lives in its own buffer with its own lock;
// a stored image is never changed (a step stores a new one), so a lock is held only while a
// buffer is read or replaced. Pictures are in the display's colour profile and tagged with the
// viewport they were made for.
//
//   auto renderer = Renderer::Make(path, decoder_mode::raster, listener);
//   renderer->setEditSettings(edit);           // loads: steps 1 to 4, then 9 and 10
//   renderer->setViewport(viewport);           // 5 to 8, then 10
//   renderer->setState(edit.state);            // 7, 8, then 10
#include "app/ThreadSafeValue.h"
#include "gpu/Error.h"
#include "session/PictureRank.h"
#include "session/RenderSchedule.h"
#include "session/RenderSequence.h"
#include "session/Viewport.h"
#include "session/ViewportFilmBuffers.h"
#include "state/EditSettings.h"

#include <QImage>

#include <opencv2/core/mat.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumivant {

class LumivantProcessor;
class RendererListener;
class UniLoader;

// Which decoder reads the file.
namespace decoder_mode {
inline constexpr std::int32_t raster = 1;
inline constexpr std::int32_t raw = 2;          // the raw decoder of this program
inline constexpr std::int32_t platform_raw = 3; // a platform decoder, with its own raw settings
} // namespace decoder_mode

enum class RenderSequenceId { loader, loader2, crop, viewport, fullFrame };

// Seams for tests and benchmarks; empty members keep the renderer's own behaviour.
struct RendererHooks {
    // On the job thread as each step begins.
    std::function<void(RenderSequenceId sequence, int step)> stepStarting;
    // The film processing bridge of one film step.
    std::function<std::unique_ptr<LumivantProcessor>()> makeProcessor;
    // On the thread that destroys the renderer, once its jobs have ended.
    std::function<void()> destroyed;
    // On the job thread once the viewport film step's image was kept, before the job goes on;
    // `reduced` tells whether it is a reduced run's.
    std::function<void(bool reduced)> viewportFilmKept;
    // The clock that times State inputs and their rest.
    std::function<std::chrono::steady_clock::time_point()> now;
    // On the job thread, under the renderer's input lock, when a job that asks the schedule before
    // its run (render_schedule::Job) is first told to wait for news of the inputs: it waits once
    // the hook returns, so the hook only takes note.
    std::function<void(render_schedule::Job job)> awaiting;
    // On the job thread as a viewport film run is about to take a command queue of the device
    // (which waits while the device is prepared): the run is not on the device yet.
    std::function<void()> takingQueue;
};

class Renderer : public std::enable_shared_from_this<Renderer> {
public:
    // Nothing is loaded until the first setEditSettings. The listener may be empty.
    static std::shared_ptr<Renderer> Make(std::string path, std::int32_t mode,
                                          std::shared_ptr<RendererListener> listener = {}, RendererHooks hooks = {});
    Renderer(std::string path, std::int32_t mode, std::shared_ptr<RendererListener> listener = {},
             RendererHooks hooks = {});
    // Stops every sequence and waits until all their jobs have ended.
    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Inputs (GUI thread). setEditSettings and setState also take the UI state's clipping switch,
    // which the film steps copy into their State.
    void setEditSettings(const EditSettings& edit); // the whole edit: load from step 1
    void setRawSettings(const EditSettings& edit);  // both raw sections: decode again from step 2
    void setCrop(const CropSettings& crop);         // from step 3
    void setSource(const SourceSettings& source);   // from step 4
    void setRawTone(const EditSettings& edit);      // the raw tone of this mode's raw section: from step 4
    void setState(const State& state);              // film steps 7, 8 and then 10
    // Stamps the next viewport generation and gives it (the tag its pictures will carry): 5 to 8, then 10.
    std::uint64_t setViewport(Viewport viewport);

    // Running jobs end after their current step; nothing starts any more.
    void stop();
    bool isStopped() const;
    // No sequence has a running job.
    bool isIdle() const;
    // Waits until no sequence has a running job, until the deadline at most; true when none has.
    // Never from one of its own jobs.
    bool waitUntilIdle(std::chrono::steady_clock::time_point deadline);
    // Waits until at most `count` jobs of the sequence run, until the deadline at most; true when
    // no more do. Never from one of its own jobs.
    bool waitUntilRunning(RenderSequenceId sequence, std::uint64_t count,
                          std::chrono::steady_clock::time_point deadline);

    // Any thread; each reads only its own buffer. Images are deep copies, pictures shared copies
    // (QImage copies on write).
    cv::Mat sourceImage() const;
    // The decoded source itself, without the copy (a 24 MP source costs about a second to copy):
    // a stored buffer is never written again, so the holder only must not write to it either.
    cv::Mat sharedSourceImage() const;
    cv::Size sourceSize() const;
    cv::Mat preparedImage() const;
    // The prepared image itself, without the copy; like the shared source, never written again.
    cv::Mat sharedPreparedImage() const;
    cv::Size preparedSize() const;
    // Why the last load of the file gave no image (the loader's message), taken once: empty when
    // it loaded, or when the failure was taken already.
    std::string takeLoadFailure();
    // What is wrong with the picture the last load gave all the same (a damaged file shown as far
    // as it decodes), in the loader's words, taken once: empty when nothing is, or when taken.
    std::string takeLoadWarning();
    // The prepared image's size and number, read together: a Viewport computed for this size
    // names the number, and is cut from that prepared image only.
    struct PreparedStamp {
        cv::Size size;
        std::uint64_t number = 0; // 0 before the first prepared image
    };
    PreparedStamp preparedStamp() const;
    int bitDepth() const; // of the prepared image: 16 for 16-bit samples, else 8
    cv::Mat thumbnailImage() const;
    QImage viewportSourceImage() const;
    std::uint64_t viewportSourceTag() const; // generation of the viewport that picture was made for
    QImage viewportProcessedImage() const;
    std::uint64_t viewportProcessedTag() const;
    // A picture with what it was made of, read together (the two accessors above may straddle a
    // replacement). The tag is the viewport generation for the viewport pictures and the prepared
    // image's number for the full-frame ones; `state` numbers the State input a film-processed
    // picture was made with (inputs are numbered from 1 in the order they came; 0: unprocessed);
    // `reduced` tells a drag's reduced run. Whoever keeps such pictures ranks them by `rank`.
    struct TaggedPicture {
        QImage image;
        std::uint64_t tag = 0;
        std::uint64_t state = 0;
        bool reduced = false;

        PictureRank rank() const { return {tag, state, !reduced, 0}; }
    };
    TaggedPicture viewportSourcePicture() const;
    TaggedPicture viewportProcessedPicture() const;
    QImage fullSourceImage() const;
    QImage fullProcessedImage() const;
    TaggedPicture fullSourcePicture() const;
    TaggedPicture fullProcessedPicture() const;
    // A film picture of all of the newest prepared image (none other on its way) with the last
    // State input, not reduced: the viewport's when its viewport is the whole image (a canvas
    // fitted to the image), else the whole frame's; else a null picture. The edit's own picture,
    // to keep.
    TaggedPicture currentWholeFilmPicture() const;
    // How often the viewport film runs converted an input and allocated an output so far: a
    // slider move over an unchanged viewport does neither.
    ViewportFilmBuffers::Counts viewportFilmCounts() const { return viewportFilmBuffers_.counts(); }
    // A copy of the renderer's edit settings (job threads read them while inputs write them):
    // source.icc_profile names the file's own profile unless the edit chose one.
    EditSettings editSettings() const;
    std::int32_t decoderMode() const { return mode_; }
    const std::string& path() const { return path_; }

    // Size of the pictures and film input below which the film steps pass the image on unprocessed.
    static constexpr int kSmallestFilmSide = 51;
    // The full-frame film step starts once no State input has come for this long: during a slider
    // drag the viewport's pictures get the machine, and the whole frame follows when the drag rests.
    static constexpr std::chrono::milliseconds kFullFrameSettle = render_schedule::kSettle;
    // While State inputs stream in (two within kFullFrameSettle of each other, the last within it
    // of now) the viewport film step runs at a fraction of the output's width and height: at most
    // kDragScale, and smaller where a reduced run takes longer than kDragFrameBudget (a slow or
    // busy machine), down to kSmallestDragScale, so that pictures keep coming during a drag.
    static constexpr double kDragScale = 0.5;
    static constexpr double kSmallestDragScale = 0.25;
    static constexpr std::chrono::milliseconds kDragFrameBudget{120};
    // The fraction the next reduced run takes.
    double dragScale() const { return dragScale_.load(); }
    // The fraction a reduced run takes when `fitted` would have fitted the last one into
    // kDragFrameBudget: a step of a fixed ladder from kDragScale down to kSmallestDragScale, so
    // that the sizes of a drag's runs repeat.
    static double dragScaleStep(double fitted);
    static constexpr int kThumbnailSide = 1000;

private:
    struct LoadingFile;
    struct Source {
        cv::Mat image;
        std::uint64_t generation = 0;
        bool full = false; // not a reduced decode
    };
    // A request of the viewport sequence: the viewport and the number of its push. Of two jobs
    // (the sequence runs two at once) the one pushed later read newer inputs, so a slot never
    // takes the work of an earlier push after that of a later one. The run owed after a drag
    // (Job::runAfterDrag) is the full-size run that follows a reduced one.
    struct ViewportRequest {
        Viewport viewport;
        std::uint64_t order = 0;
        render_schedule::Job job = render_schedule::Job::viewport;
    };
    // The State a film run films, read with the inputs that chose the run.
    struct FilmInput {
        State state;
        std::uint64_t number = 0; // of the State input
        bool clipping = false;
    };
    // A film run's picture, or nothing when it gave way (newer work takes its place).
    struct FilmRun {
        cv::Mat image;
        bool gaveWay = false;
        std::uint64_t prepared = 0; // the number of the prepared image the viewport run filmed
    };
    template <class Image> struct Stamped {
        Viewport viewport;
        std::uint64_t order = 0;
        Image image;
        std::uint64_t state = 0; // the State input a film-processed image was made with
        // Made by a reduced film run (a drag): a full-size run of the last State is still owed.
        // Part of the content, so that it is replaced under the slot's lock together with the
        // image it describes.
        bool reduced = false;
        std::uint64_t prepared = 0; // the number of the prepared image it was cut or filmed from (0: none)

        PictureRank rank() const { return {viewport.generation, state, !reduced, order}; }
    };
    struct Prepared {
        cv::Mat image;
        std::uint64_t number = 0;
    };
    template <class Image> class ViewportSlot {
    public:
        Stamped<Image> get() const {
            std::lock_guard lock(mutex_);
            return content_;
        }
        // Keeps the content unless it ranks below the one held (PictureRank; two jobs may finish
        // in either order). The viewport comes first: a job asked for an older viewport may have
        // been pushed later (the full-size run owed after a drag keeps its drag's viewport), and
        // the view takes only pictures of the viewport it asked for last. True when kept.
        bool offer(Stamped<Image> content) {
            Stamped<Image> replaced; // freed after the lock
            std::lock_guard lock(mutex_);
            if (!replaces(content.rank(), content_.rank())) {
                return false;
            }
            replaced = std::exchange(content_, std::move(content));
            return true;
        }

    private:
        mutable std::mutex mutex_;
        Stamped<Image> content_;
    };

    void make_loader_sequence();
    void make_loader2_sequence();
    void make_crop_sequence();
    void make_vp_sequence();
    void make_ff_sequence();

    void ld_step_load(std::uint64_t generation);
    void ld_step_decode(std::uint64_t generation);
    void ld2_step_load(std::uint64_t generation);
    void ld2_step_decode(std::uint64_t generation);
    void cr_step_crop(const CropSettings& crop);
    void cr_step_prepare();
    void vp_step_viewport(const ViewportRequest& request);
    void vp_step_source_image(const ViewportRequest& request);
    // Step 7, then step 8 of the same job: the film run, then its picture (shown again only when
    // the film ran).
    void vp_step_film(const ViewportRequest& request);
    bool vp_step_process(const ViewportRequest& request); // true when a film ran
    void vp_step_processed_image(const ViewportRequest& request);
    void ff_step_source_image();
    void ff_step_process();

    // The schedule. One reading of the inputs for a job of this sequence; the caller holds
    // inputMutex_ and sets the clock.
    render_schedule::Inputs readInputs(RenderSequenceId sequence) const;
    // Asks the schedule until it names a film run, gives way or (the full decode) goes on, waiting
    // for news of the inputs meanwhile; a claimed run after a drag is noted. `input` receives the
    // State of the reading that chose the run.
    render_schedule::Step awaitStart(const render_schedule::JobAt& job, RenderSequenceId sequence, FilmInput& input);
    // What the schedule says of the job now (a fresh reading).
    render_schedule::Decision decideNow(const render_schedule::JobAt& job, RenderSequenceId sequence) const;
    // Under inputMutex_: the inputs the schedule reads have changed; waiting jobs ask again.
    void noteScheduleChange();
    void pushWholeFrame(int step); // under the input lock
    // Helpers of the steps.
    void stepStarting(RenderSequenceId sequence, int step) const;
    std::chrono::steady_clock::time_point now() const;
    std::shared_ptr<LoadingFile> makeLoadingFile(bool halfSize) const;
    std::shared_ptr<LoadingFile> fullLoadingFile() const;
    void prepareLoaderEdit(LoadingFile& file) const;
    void takeSourceProfile(const LoadingFile& file);
    void storeSource(cv::Mat image, std::uint64_t generation, bool full);
    void noteLoadFailure(const UniLoader& loader);
    void noteLoadFailure(const Error& why, bool gaveImage, const std::string& warning);
    // The memory the file's image takes through decode and film, reserved for as long as the
    // loading file lives; false (and the refusal kept in it) when the image does not fit.
    bool reserveImageMemory(LoadingFile& file) const;
    void followLookInMemory(const State& state); // under the input lock
    FilmRun processViewport(const Viewport& viewport, bool reduced, const FilmInput& input);
    // The fraction of the next reduced run, from how long this one took at `scale`.
    void adaptDragScale(double scale, std::chrono::steady_clock::duration took);
    static void storeViewportPicture(const ViewportSlot<cv::Mat>& from, ViewportSlot<QImage>& to,
                                     const ViewportRequest& request, std::string_view step);
    void pushViewport(int step, const Viewport& viewport); // under the input lock
    void pushPreparation(int step, const CropSettings& crop); // under the input lock
    // The end of a preparation that began having seen `seen` requests of the crop sequence.
    void preparationEnded(std::uint64_t seen, bool prepared);
    // A viewport run films the image at `size` (scaled down for a reduced run) through the kept
    // viewport buffers.
    FilmRun filmProcess(const cv::Mat& image, cv::Size size, const Viewport& viewport, const FilmInput& input);
    // The whole frame's run: no float image of it on the host.
    FilmRun filmFrame(const cv::Mat& image, const FilmInput& input);
    static State filmState(const FilmInput& input);
    // The whole frame, filmed within the device's largest image and scaled back to its own size.
    FilmRun filmProcessWhole(const cv::Mat& image, const FilmInput& input);
    FilmInput filmInput() const; // under inputMutex_
    std::unique_ptr<LumivantProcessor> makeProcessor() const;
    template <class Call> void tell(Call call);

    const std::string path_;
    const std::shared_ptr<RendererListener> listener_;
    const RendererHooks hooks_;

    // What the inputs write and the steps copy, under one lock.
    mutable std::mutex inputMutex_;
    EditSettings edit_;
    std::string filesProfile_; // the profile the loader named for the file (its own, or the default)
    Viewport currentViewport_;
    std::uint64_t viewportPushes_ = 0;
    // Numbers the State each input left (setEditSettings, setState), with the times of setState's.
    render_schedule::StateInputs states_;
    bool clipping_ = false; // the UI state's clipping switch at the last State input
    // Requests of the crop sequence so far, and how many of them the last preparation to end had
    // seen: while they differ a new prepared image is on its way, and the viewport run it asks for
    // films the newest State. A State input meanwhile films nothing of the image being replaced
    // (an undo of a crop would otherwise hold both viewport jobs with the old crop's films).
    std::uint64_t preparations_ = 0;
    std::uint64_t preparationsSeen_ = 0;
    bool stateAwaitsPreparation_ = false; // a State input filmed nothing for that reason
    // The State input and viewport generation whose run after a drag a job has taken on.
    render_schedule::ClaimedRun runAfterDragClaimed_;
    // The viewport film runs under way (two jobs at most), each ranked with its push: from the
    // decision that starts one (a run claimed after a drag among them) to its end, whatever prepared
    // image it films. They hold the machine: the whole frame waits for them.
    std::vector<PictureRank> viewportFilmRunsUnderWay_;
    // Those of them begun since the prepared image held was stored, the last begun last: the
    // pictures of that image on their way, which no other job films again, and a drag's reduced
    // runs of it, which take turns. A new prepared image lets them go (a run of the image before
    // makes no picture of it).
    std::vector<PictureRank> viewportFilmRunsOfPreparedImage_;
    // Viewport film runs that hold a queue of the device (not waiting for its preparation).
    int viewportRunsOnDevice_ = 0;
    // Counts the changes of what the schedule reads; a waiting job waits on scheduleChanged_ for
    // it to move.
    std::uint64_t scheduleChanges_ = 0;
    mutable std::condition_variable scheduleChanged_;
    std::shared_ptr<LoadingFile> fullLoader_;

    // Made at construction, used by the loader sequence's job only.
    std::shared_ptr<LoadingFile> loader_;

    mutable std::mutex sourceMutex_;
    std::string loadFailure_;       // under sourceMutex_
    bool loadFailureTaken_ = false; // under sourceMutex_: told since the last load that gave an image
    std::string loadWarning_;       // under sourceMutex_
    bool loadWarningTaken_ = false; // under sourceMutex_: told since this renderer began
    Source source_;
    ThreadSafeValue<cv::Mat> cropped_;
    ThreadSafeValue<Prepared> prepared_;
    std::uint64_t preparedCount_ = 0; // the crop sequence's one job numbers the prepared images
    ThreadSafeValue<cv::Mat> thumbnail_;
    ViewportSlot<cv::Mat> viewportSource_;
    ViewportSlot<QImage> viewportSourcePicture_;
    // 8-bit BGR, or the unprocessed image when it is small. Offered under inputMutex_ too: the
    // schedule reads what it holds.
    ViewportSlot<cv::Mat> viewportProcessed_;
    ViewportSlot<QImage> viewportProcessedPicture_;
    ThreadSafeValue<TaggedPicture> fullSourcePicture_;
    ThreadSafeValue<TaggedPicture> fullProcessedPicture_;
    ViewportFilmBuffers viewportFilmBuffers_;

    const std::int32_t mode_;
    const bool prefer16Bit_;
    std::atomic<double> dragScale_{kDragScale};
    std::atomic<std::uint64_t> viewportGeneration_{0};
    std::atomic<std::uint64_t> loadGeneration_{0};

    // Last, so that they go first: their destructors wait for the jobs that use the members above.
    RenderSequence<std::uint64_t> loaderSequence_;
    RenderSequence<std::uint64_t> loader2Sequence_;
    RenderSequence<CropSettings> cropSequence_;
    RenderSequence<ViewportRequest> viewportSequence_;
    RenderSequence<std::int32_t> fullFrameSequence_;
};

} // namespace lumivant
