// The document renderer as the editor drives it, over a 24-megapixel JPEG prepared once per
// benchmark:
//  - a slider move: from setState to the viewport-processed call of a 1920 x 1080 viewport, while
//    the full-frame film step of the previous move still runs (as during a drag), beside the
//    memory pass over the viewport's float RGBA bytes (the target is at most 50 of them);
//  - the full-frame film step alone (step 10: conversions, upload, film run, read-back, picture),
//    beside the memory pass over the frame's float RGBA bytes;
//  - how long setState and setViewport hold the calling (GUI) thread while the jobs run;
//  - the resident memory of a 6 MP document before and after 200 slider moves.
// Each with the default State (film profile off as the product starts) and with the film profile
// on. Two-core figures: taskset -c 0,1 with POCL_MAX_PTHREAD_COUNT=2.
#include "gpu/LaunchPriority.h"
#include "gpu/MemoryPool.h"
#include "session/DeviceManager.h"
#include "session/LumivantProcessor.h"
#include "session/Renderer.h"
#include "session/RendererListener.h"
#include "state/EditSettings.h"

#include "DngWriter.h"
#include "RasterSceneWriter.h"
#include "SessionBenchStartUp.h"
#include "support/MemoryPass.h"
#include "support/ProcessCpuTime.h"
#include "support/ResidentMemory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace lumivant;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kViewWidth = 1920, kViewHeight = 1080;
constexpr std::size_t kViewportBytes = std::size_t{kViewWidth} * kViewHeight * 4 * sizeof(float);

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Single runs vary with the page faults of other threads' large allocations: the median beside the mean.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

const char* threadsLabel() {
    const char* threads = std::getenv("POCL_MAX_PTHREAD_COUNT");
    return threads != nullptr ? threads : "all";
}

const std::string& photo6Mp() {
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "lumivant-bench-renderer-6mp.jpg").string();
        if (!fixtures::writeSceneImage(file, 3000, 2000)) throw std::runtime_error("no 6 MP JPEG");
        return file;
    }();
    return path;
}

const std::string& photo24Mp() {
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "lumivant-bench-renderer-24mp.jpg").string();
        if (!fixtures::writeSceneImage(file, kWidth, kHeight)) throw std::runtime_error("no 24 MP JPEG");
        return file;
    }();
    return path;
}

State look(bool filmProfile) {
    State state = State::defaults();
    state.film.enabled = filmProfile;
    return state;
}

// The renderer's calls, counted; and when the full-frame film step began and ended.
class Events : public RendererListener {
public:
    void onSourcePrepared(Renderer&) override {}
    void onViewportSourceReady(Renderer&) override {}
    void onViewportProcessedReady(Renderer&) override { bump(viewportProcessed_); }
    void onFullSourceReady(Renderer&) override {}
    void onFullProcessedReady(Renderer&) override {
        std::lock_guard lock(mutex_);
        fullEnded_ = Clock::now();
        fullRunning_ = false;
        ++fullProcessed_;
        changed_.notify_all();
    }
    void fullFilmStarting() {
        std::lock_guard lock(mutex_);
        fullStarted_ = Clock::now();
        fullRunning_ = true;
    }

    int viewportProcessed() {
        std::lock_guard lock(mutex_);
        return viewportProcessed_;
    }
    int fullProcessed() {
        std::lock_guard lock(mutex_);
        return fullProcessed_;
    }
    bool fullRunning() {
        std::lock_guard lock(mutex_);
        return fullRunning_;
    }
    double lastFullStepMs() {
        std::lock_guard lock(mutex_);
        return msBetween(fullStarted_, fullEnded_);
    }
    void waitViewportProcessed(int count) { waitFor(viewportProcessed_, count); }
    void waitFullProcessed(int count) { waitFor(fullProcessed_, count); }

private:
    void bump(int& counter) {
        std::lock_guard lock(mutex_);
        ++counter;
        changed_.notify_all();
    }
    void waitFor(int& counter, int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return counter >= count; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int viewportProcessed_ = 0;
    int fullProcessed_ = 0;
    bool fullRunning_ = false;
    Clock::time_point fullStarted_, fullEnded_;
};

struct Document {
    explicit Document(bool filmProfile, const std::string& photo = photo24Mp(), cv::Size size = {kWidth, kHeight},
                      std::int32_t mode = decoder_mode::raster)
        : state(look(filmProfile)), size(size) {
        bench::startSessionProcess();
        RendererHooks hooks;
        hooks.stepStarting = [e = events.get(), started = stepStarted](RenderSequenceId sequence, int step) {
            if (sequence == RenderSequenceId::fullFrame && step == 10) e->fullFilmStarting();
            if (sequence == RenderSequenceId::crop) (*started)[static_cast<std::size_t>(step)] = Clock::now();
        };
        renderer = Renderer::Make(photo, mode, events, hooks);
        film(state);
        // A raw file is prepared at half size first; its full decode follows the canvas's first
        // film picture.
        while (mode == decoder_mode::raw && renderer->preparedSize() != size) {
            renderer->setViewport(whole(1280));
            waitIdle();
        }
        if (renderer->preparedSize() != size) throw std::runtime_error("not prepared");
    }
    // The look as the document's whole edit, once its pictures are made.
    void film(const State& look) {
        state = look;
        EditSettings edit;
        edit.state = state;
        renderer->setEditSettings(edit);
        waitIdle();
    }
    ~Document() { renderer.reset(); }
    void waitIdle() const {
        while (!renderer->isIdle()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The whole prepared image `width` display pixels wide, as the view asks for it when it fits.
    Viewport whole(int width) const {
        const Renderer::PreparedStamp prepared = renderer->preparedStamp();
        Viewport v;
        v.imageSize = {prepared.size.width, prepared.size.height};
        v.pixelRect = {0, 0, prepared.size.width, prepared.size.height};
        v.normalizedRect = {0.0f, 0.0f, 1.0f, 1.0f};
        v.displaySize = {width, width * prepared.size.height / prepared.size.width};
        v.scale = static_cast<float>(static_cast<double>(width) / prepared.size.width);
        v.prepared = prepared.number;
        return v;
    }
    // A crop as the editor hands it on: the renderer prepares the image again, and the view, told of
    // the new image, asks for the whole of it at 1280 display pixels. Waits for the prepared image,
    // and with `toPicture` for that viewport's film picture of the last State too. Gives the times
    // the image was prepared and the picture stored (then the prepared time without `toPicture`).
    std::pair<Clock::time_point, Clock::time_point> crop(const CropSettings& crop, bool toPicture) const {
        const std::uint64_t lastState = renderer->viewportProcessedPicture().state;
        const std::uint64_t before = renderer->preparedStamp().number;
        renderer->setCrop(crop);
        while (renderer->preparedStamp().number == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto prepared = Clock::now();
        const std::uint64_t generation = renderer->setViewport(whole(1280));
        while (toPicture) {
            const Renderer::TaggedPicture shown = renderer->viewportProcessedPicture();
            if (shown.tag == generation && shown.state == lastState) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return {prepared, toPicture ? Clock::now() : prepared};
    }
    Viewport centre(int shift = 0) const {
        Viewport v;
        v.imageSize = {size.width, size.height};
        const int x = (size.width - kViewWidth) / 2 + shift, y = (size.height - kViewHeight) / 2;
        v.pixelRect = {x, y, kViewWidth, kViewHeight};
        v.normalizedRect = {static_cast<float>(x) / size.width, static_cast<float>(y) / size.height,
                            static_cast<float>(kViewWidth) / size.width, static_cast<float>(kViewHeight) / size.height};
        v.displaySize = {kViewWidth, kViewHeight};
        v.scale = 1.0f;
        return v;
    }

    State state;
    cv::Size size;
    // When each step of the crop sequence (3 crop, 4 prepare) last started.
    std::shared_ptr<std::array<std::atomic<Clock::time_point>, 5>> stepStarted =
        std::make_shared<std::array<std::atomic<Clock::time_point>, 5>>();
    std::shared_ptr<Events> events = std::make_shared<Events>();
    std::shared_ptr<Renderer> renderer;
};

std::string label(bool filmProfile) {
    return std::string(filmProfile ? "default State, film profile on" : "default State") +
           ", PoCL threads: " + threadsLabel();
}

// Second argument 0: each move waits until the renderer is idle (the viewport alone, for comparison).
void BM_SliderMoveViewport1080pOf24Mp(benchmark::State& state) {
    const bool filmProfile = state.range(0) != 0;
    const bool drag = state.range(1) != 0;
    Document doc(filmProfile);
    doc.renderer->setViewport(doc.centre());
    doc.renderer->setState(doc.state); // warm: the second viewport run of this size
    doc.waitIdle();
    double total = 0, cpuMs = 0;
    std::vector<double> runs;
    int duringFullFrame = 0, iterations = 0;
    const std::uint64_t allocationsBefore = MemoryPool::instance().stats().allocations;
    const auto buffersBefore = doc.renderer->viewportFilmCounts();
    for (auto _ : state) {
        if (!drag) doc.waitIdle();
        const int before = doc.events->viewportProcessed();
        duringFullFrame += doc.events->fullRunning();
        const double cpuBefore = bench::processCpuSeconds();
        const auto start = Clock::now();
        doc.renderer->setState(doc.state);
        doc.events->waitViewportProcessed(before + 1);
        const double ms = msBetween(start, Clock::now());
        cpuMs += 1000.0 * (bench::processCpuSeconds() - cpuBefore);
        state.SetIterationTime(ms / 1000.0);
        total += ms;
        runs.push_back(ms);
        ++iterations;
    }
    doc.waitIdle();
    bench::setTimeCounters(state, total, kViewportBytes);
    state.counters["median_ms"] = median(runs);
    // The memory pool keeps what each run needs: wanted 0 once the sizes are warm.
    state.counters["pool_allocations_per_move"] =
        iterations > 0 ? static_cast<double>(MemoryPool::instance().stats().allocations - allocationsBefore) / iterations
                       : 0;
    state.counters["share_during_full_frame"] = iterations > 0 ? static_cast<double>(duringFullFrame) / iterations : 0;
    // Processor time of all threads from the input to the picture (alone: the viewport run's own),
    // which depends less on the machine's other work than the wall time does.
    state.counters["cpu_ms_per_move"] = iterations > 0 ? cpuMs / iterations : 0;
    // The viewport's float input converted and float output allocated: wanted 0 per move.
    const auto buffersAfter = doc.renderer->viewportFilmCounts();
    state.counters["conversions_per_move"] =
        iterations > 0 ? static_cast<double>(buffersAfter.conversions - buffersBefore.conversions) / iterations : 0;
    state.counters["output_allocations_per_move"] =
        iterations > 0
            ? static_cast<double>(buffersAfter.outputAllocations - buffersBefore.outputAllocations) / iterations
            : 0;
    state.SetLabel(label(filmProfile) + (drag ? ", during the full frame" : ", alone"));
}
BENCHMARK(BM_SliderMoveViewport1080pOf24Mp)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void BM_FullFrameFilmStep24Mp(benchmark::State& state) {
    const bool filmProfile = state.range(0) != 0;
    Document doc(filmProfile); // no viewport: a State input runs the full frame alone
    double total = 0;
    for (auto _ : state) {
        const int before = doc.events->fullProcessed();
        doc.renderer->setState(doc.state);
        doc.events->waitFullProcessed(before + 1);
        doc.waitIdle();
        const double ms = doc.events->lastFullStepMs();
        state.SetIterationTime(ms / 1000.0);
        total += ms;
    }
    bench::setTimeCounters(state, total, bench::kBytes24MpRgbaFloat);
    state.counters["fresh_memory_pass_ms"] = bench::freshMemoryPassMs(bench::kBytes24MpRgbaFloat);
    state.SetLabel(label(filmProfile));
}
BENCHMARK(BM_FullFrameFilmStep24Mp)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A continuous slider drag: a State input every 16 ms (about 60 commits a second) for four seconds,
// then the release. Counters: "frames_per_s" (viewport processed pictures with a newer State than
// the one before, over the drag; wanted: 12 or more on 8 cores, 5 or more on two),
// "mean_age_inputs" (how many inputs behind the newest each frame's State was), "older_frames"
// (frames of an older State than the frame before: wanted 0), "final_is_last" (1 when the
// picture after the release is of the last State) and "final_exact" (1 when it equals the picture
// of that State given alone: the full-size run, not a reduced one of the drag).
void BM_ContinuousDragViewport1080pOf24Mp(benchmark::State& state) {
    Document doc(true);
    doc.renderer->setViewport(doc.centre());
    doc.waitIdle();
    constexpr auto kCommit = std::chrono::milliseconds(16);
    constexpr auto kDrag = std::chrono::seconds(4);
    // At rest the picture is of the last input: the inputs are numbered on from its number.
    std::uint64_t input = doc.renderer->viewportProcessedPicture().state;
    double frames = 0, seconds = 0, ageSum = 0, older = 0, finalIsLast = 1, finalExact = 1;
    for (auto _ : state) {
        std::uint64_t shown = input;
        State moved = doc.state;
        int commits = 0;
        const auto start = Clock::now();
        for (auto next = start + kCommit; next - start <= kDrag; next += kCommit) {
            moved.output.opacity.value = static_cast<float>(10 + commits++ % 90);
            doc.renderer->setState(moved);
            ++input;
            // The picture slot, looked at until the next commit is due.
            while (Clock::now() < next) {
                const std::uint64_t seen = doc.renderer->viewportProcessedPicture().state;
                if (seen != shown) {
                    if (seen < shown) {
                        ++older;
                    } else {
                        ++frames;
                        ageSum += static_cast<double>(input - seen);
                    }
                    shown = seen;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        doc.waitIdle();
        const Renderer::TaggedPicture last = doc.renderer->viewportProcessedPicture();
        if (last.state != input) finalIsLast = 0;
        // The same State once more, alone: a full-size run, which the picture after the release must equal.
        doc.renderer->setState(moved);
        ++input;
        doc.waitIdle();
        if (doc.renderer->viewportProcessedPicture().image != last.image) finalExact = 0;
    }
    state.counters["frames_per_s"] = seconds > 0 ? frames / seconds : 0;
    state.counters["mean_age_inputs"] = frames > 0 ? ageSum / frames : 0;
    state.counters["older_frames"] = older;
    state.counters["final_is_last"] = finalIsLast;
    state.counters["final_exact"] = finalExact;
    state.SetLabel(label(true) + ", 60 commits a second for 4 s");
}
BENCHMARK(BM_ContinuousDragViewport1080pOf24Mp)->Unit(benchmark::kMillisecond)->Iterations(2);

const std::string& photo4Mp() {
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "lumivant-bench-renderer-4mp.jpg").string();
        if (!fixtures::writeSceneImage(file, 2560, 1600)) throw std::runtime_error("no 4 MP JPEG");
        return file;
    }();
    return path;
}

// A heavy look: the film profile with strong grain, halation and bloom.
State heavyLook() {
    State state = look(true);
    state.grain_options.enabled = true;
    state.grain_options.amount.value = 35.0f;
    state.grain_options.is_colored = true;
    state.grain_options.scale.value = 1.6f;
    state.halation_options.enabled = true;
    state.halation_options.opacity.value = 90.0f;
    state.halation_options.exposure.threshold.value = 70.0f;
    state.bloom_options.enabled = true;
    state.bloom_options.impact.value = 45.0f;
    return state;
}

// Background film runs of the heavy look over a 1000 x 1000 image on their own threads, one after
// another, as the presets' thumbnails and the histogram run beside the editor.
class BackgroundRuns {
public:
    explicit BackgroundRuns(int threads) {
        cv::Mat image(1000, 1000, CV_32FC4, cv::Scalar(0.4, 0.5, 0.6, 1.0));
        for (int i = 0; i < threads; ++i) {
            threads_.emplace_back([this, image] {
                const launch_priority::BackgroundScope background;
                while (!stop_) {
                    State state = heavyLook();
                    LumivantProcessor processor;
                    processor.setInput(image);
                    const CommandQueueLease queue;
                    processor.process(state, queue.get(), true);
                }
            });
        }
    }
    ~BackgroundRuns() {
        stop_ = true;
        for (std::thread& thread : threads_) thread.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

std::string heavyLookBesideLabel(int background) {
    return "heavy look, 2560 x 1600, background runs: " + std::to_string(background) + ", PoCL threads: " + threadsLabel();
}

// An undo of a crop with a heavy look, as the editor does it: the crop goes, the new image is
// prepared, the view asks for the whole image at 1280 x 800, and the time runs until that
// viewport's film picture of the last State is stored. Argument: background film runs beside it
// (0, or 4 as the presets' thumbnails run). Counters: "undo_to_picture_ms" (median).
void BM_UndoCropToPictureBesideBackgroundRuns(benchmark::State& state) {
    const int background = static_cast<int>(state.range(0));
    Document doc(true, photo4Mp(), {2560, 1600});
    doc.film(heavyLook());
    CropSettings cropped;
    cropped.enabled = true;
    cropped.crop = {0.1, 0.1, 0.8, 0.8};
    doc.renderer->setViewport(doc.whole(1280));
    doc.waitIdle();
    const BackgroundRuns runs(background);
    std::vector<double> times;
    for (auto _ : state) {
        doc.crop(cropped, false);
        doc.waitIdle();
        const auto start = Clock::now();
        const double ms = msBetween(start, doc.crop(CropSettings{}, true).second); // the undo
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
        doc.waitIdle();
    }
    state.counters["undo_to_picture_ms"] = median(times);
    state.SetLabel(heavyLookBesideLabel(background));
}
BENCHMARK(BM_UndoCropToPictureBesideBackgroundRuns)
    ->Arg(0)
    ->Arg(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

const std::string& raw24Mp() {
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "lumivant-bench-renderer-24mp.dng").string();
        fixtures::BayerDngSpec sensor;
        sensor.width = kWidth;
        sensor.height = kHeight;
        if (!fixtures::writeBayerDng(file, sensor)) throw std::runtime_error("no 24 MP DNG");
        return file;
    }();
    return path;
}

// Undo and redo across a crop of a 24 MP raw file with the film profile, as the editor does them:
// the crop changes, the image is prepared again, the view asks for the whole image at 1280 x 800,
// and the time runs until that viewport's film picture of the last State is stored. Counters
// (medians): "undo_to_picture_ms" (the crop goes), "redo_to_picture_ms" (it comes back), and of
// the undo "undo_prepared_ms" (to the new prepared image) with "undo_prepare_step_ms" (step 4
// alone, the raw tone, the working space and the thumbnail).
void BM_UndoRedoCropOf24MpRaw(benchmark::State& state) {
    Document doc(true, raw24Mp(), {kWidth, kHeight}, decoder_mode::raw);
    CropSettings cropped;
    cropped.enabled = true;
    cropped.crop = {0.1, 0.1, 0.8, 0.8};
    doc.renderer->setViewport(doc.whole(1280));
    doc.waitIdle();
    // From the crop input to the film picture of the image it prepares; the time to that image.
    const auto toPicture = [&](const CropSettings& crop, double& preparedMs, double& prepareStepMs) {
        const auto start = Clock::now();
        const auto [prepared, picture] = doc.crop(crop, true);
        preparedMs = msBetween(start, prepared);
        prepareStepMs = msBetween((*doc.stepStarted)[4].load(), prepared);
        return msBetween(start, picture);
    };
    std::vector<double> undo, redo, undoPrepared, undoStep;
    for (auto _ : state) {
        double preparedMs = 0, stepMs = 0;
        redo.push_back(toPicture(cropped, preparedMs, stepMs));
        doc.waitIdle();
        undo.push_back(toPicture(CropSettings{}, preparedMs, stepMs));
        undoPrepared.push_back(preparedMs);
        undoStep.push_back(stepMs);
        state.SetIterationTime(undo.back() / 1000.0);
        doc.waitIdle();
    }
    state.counters["undo_to_picture_ms"] = median(undo);
    state.counters["redo_to_picture_ms"] = median(redo);
    state.counters["undo_prepared_ms"] = median(undoPrepared);
    state.counters["undo_prepare_step_ms"] = median(undoStep);
    state.SetLabel(label(true) + ", 24 MP DNG");
}
BENCHMARK(BM_UndoRedoCropOf24MpRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A drag of a heavy look's slider, as the editor commits it (60 States a second for 2 s) over a
// 2560 x 1600 image fitted at 1280 x 800, then the release: the time from the last State until
// the full-size film picture of that State is stored. Argument: background film runs beside it
// (0, or 4 as the presets' thumbnails run). Counters: "release_to_picture_ms" (median),
// "mid_drag_shown_ms" (median time a picture of an earlier State stood after the release).
void BM_DragReleaseToPictureBesideBackgroundRuns(benchmark::State& state) {
    const int background = static_cast<int>(state.range(0));
    Document doc(true, photo4Mp(), {2560, 1600});
    doc.film(heavyLook());
    const std::uint64_t generation = doc.renderer->setViewport(doc.whole(1280));
    doc.waitIdle();
    const BackgroundRuns runs(background);
    constexpr auto kCommit = std::chrono::milliseconds(16);
    constexpr auto kDrag = std::chrono::seconds(2);
    std::vector<double> times, midDrag;
    for (auto _ : state) {
        // At rest the picture is of the last input: the inputs are numbered on from its number.
        std::uint64_t last = doc.renderer->viewportProcessedPicture().state;
        State moved = doc.state;
        int commits = 0;
        const auto start = Clock::now();
        for (auto next = start + kCommit; next - start <= kDrag; next += kCommit) {
            moved.output.opacity.value = static_cast<float>(10 + commits++ % 90);
            doc.renderer->setState(moved);
            ++last;
            std::this_thread::sleep_until(next);
        }
        const auto released = Clock::now();
        double shownUntil = 0;
        for (;;) {
            const Renderer::TaggedPicture shown = doc.renderer->viewportProcessedPicture();
            if (shown.tag == generation && shown.state == last && !shown.reduced) break;
            if (shown.state != last) shownUntil = msBetween(released, Clock::now());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double ms = msBetween(released, Clock::now());
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
        midDrag.push_back(shownUntil);
        doc.waitIdle();
    }
    state.counters["release_to_picture_ms"] = median(times);
    state.counters["mid_drag_shown_ms"] = median(midDrag);
    state.SetLabel(heavyLookBesideLabel(background));
}
BENCHMARK(BM_DragReleaseToPictureBesideBackgroundRuns)
    ->Arg(0)
    ->Arg(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The inputs return at once: they only store and push, whatever the jobs are doing.
void BM_InputReturnsWhileJobsRun(benchmark::State& state) {
    Document doc(true);
    doc.renderer->setViewport(doc.centre());
    double total = 0, longest = 0;
    int calls = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (calls % 2 == 0) {
            doc.renderer->setViewport(doc.centre(calls % 200));
        } else {
            doc.renderer->setState(doc.state);
        }
        const double ms = msBetween(start, Clock::now());
        state.SetIterationTime(ms / 1000.0);
        total += ms;
        longest = std::max(longest, ms);
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(7)); // the GUI thread's other work
    }
    doc.waitIdle();
    state.counters["mean_us"] = calls > 0 ? 1000.0 * total / calls : 0;
    state.counters["longest_us"] = 1000.0 * longest;
    state.SetLabel(label(true) + ", setViewport and setState in turn");
}
BENCHMARK(BM_InputReturnsWhileJobsRun)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400);

// What one 6 MP document holds: resident memory after it is loaded and shown in a 1920 x 1080
// viewport ("loaded_mb"), then after 200 slider moves as a drag makes them (a State input every
// 16 ms, film profile on; "after_moves_mb", wanted at most twice "loaded_mb"), and the memory
// pool's unused bytes then ("pool_unused_mb"). Argument 1: the viewport is also narrowed by 40
// pixels every ten moves (zooms and window resizes between drags). The process's earlier
// benchmarks leave memory behind: run each argument in a process of its own
// (--benchmark_filter=BM_ResidentAfterSliderMoves6Mp/1).
void BM_ResidentAfterSliderMoves6Mp(benchmark::State& state) {
    const bool resized = state.range(0) != 0;
    MemoryPool::instance().trim();
    double loaded = 0, after = 0, unused = 0;
    for (auto _ : state) {
        Document doc(true, photo6Mp(), {3000, 2000});
        doc.renderer->setViewport(doc.centre());
        doc.waitIdle();
        loaded = bench::residentMb();
        State moved = doc.state;
        for (int move = 0; move < 200; ++move) {
            moved.output.opacity.value = static_cast<float>(10 + move % 90);
            if (resized && move % 10 == 0) {
                Viewport v = doc.centre();
                v.pixelRect.width = v.displaySize.width = kViewWidth - 40 * (move / 10);
                doc.renderer->setViewport(v);
            }
            doc.renderer->setState(moved);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        doc.waitIdle();
        after = bench::residentMb();
        unused = static_cast<double>(MemoryPool::instance().stats().unused_bytes) / (1024.0 * 1024.0);
    }
    state.counters["loaded_mb"] = loaded;
    state.counters["after_moves_mb"] = after;
    state.counters["pool_unused_mb"] = unused;
    state.SetLabel(label(true) + ", 200 moves at 60 a second" + (resized ? ", resized every ten" : ""));
}
BENCHMARK(BM_ResidentAfterSliderMoves6Mp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MemoryPass_1080pRgbaFloat(benchmark::State& state) { bench::memoryPass(state, kViewportBytes); }
BENCHMARK(BM_MemoryPass_1080pRgbaFloat)->Unit(benchmark::kMillisecond);

void BM_MemoryPass_24MpRgbaFloat(benchmark::State& state) { bench::memoryPass(state, bench::kBytes24MpRgbaFloat); }
BENCHMARK(BM_MemoryPass_24MpRgbaFloat)->Unit(benchmark::kMillisecond);

} // namespace
