// The editor as a user meets it: the `lumivant` executable started on a private Xvfb (1920 x 1080)
// with a fresh home and a generated 24 MP DNG on its command line, driven only through the window
// system (XTest clicks, keys and a pointer drag) and watched only on the screen (the canvas's pixels).
// The histogram and the presets list show throughout, the filmstrip is on (the program draws it once
// two images are open).
//
//   first_picture_ms  "Update now" clicked in the first-open question to the first processed picture
//                     of the image: a picture of the image's default edit as the canvas shows it once
//                     it rests (its reduced decode counts; an empty or black canvas does not), from
//                     the first frame the canvas then stays on. The default film is near neutral on
//                     this sensor: the unprocessed picture shown before the profiles are installed
//                     lies within a level of it, and the film's black picture of the edit without
//                     its profiles follows it; it does not count.
//   update_ms         "Update now" clicked to the end of the profile updater the program started
//                     (read from /proc): a helper of its own, whose work the picture waits for
//   after_update_ms   the updater's end to the first picture: the program's own part of it
//   look_first_ms     the "Cinema Night" preset clicked the first time to the picture the canvas rests
//                     on with it
//   undo_ms           Ctrl+Z after the look to the picture without it (taken before the look)
//   look_ms           the look clicked again to its picture (taken at its first click)
//   restore_ms        a snapshot of the look (Ctrl+S, then "Exposure Comp." changed and dragged)
//                     double-clicked in the snapshots list to the look's picture
//   drag_fps          distinct edits a second the canvas shows while "Exposure Comp." is dragged
//                     for 3 s with the look (a re-render of an edit already shown does not count;
//                     the drag gives 90 values, so 30 a second at most)
//   drag_changes_fps  every change of the canvas during that drag, re-renders included
//   first_drag_ms     the press that begins that drag to the first picture of a new value it counts
//                     (the pointer moves to the first new value 33 ms after the press)
//   settle_ms         release of that drag to the picture of its last value (taken before the drag)
//   reopen_picture_ms Return (the edits applied, the browser shown) and the image double-clicked in
//                     the browser: the double-click to the first picture of the edit (the look
//                     restored) the canvas then stays on, as first_picture_ms counts it; what a
//                     photographer meets opening an edited image once the profiles are installed
//   vmhwm_mib         the program's peak resident memory (VmHWM) at the end of the run
//   load, load_end    the machine's one-minute load average when the run began and when it ended
// Each time to "the picture" is to the first frame within a few levels of that edit's picture
// (block means, so film grain drawn anew does not count); a frame of another edit shown after it
// is reported on the standard error. -1: the picture did not come within a minute (the screen is
// kept).
//
// Run it at 8 cores, under `taskset -c 0,1` (the server and the program inherit the affinity), and
// with LUMIVANT_BENCH_BUSY=6 (six busy processes beside it for the whole run). The places clicked
// are those of the default editor layout in a 1820 x 980 main window; the first-open question is
// found by its title. The run's files (the program's home and temporary files) are in a temporary
// folder removed at its end; PoCL's kernel cache (POCL_CACHE_DIR, else the bench's cache folder,
// $XDG_CACHE_HOME or ~/.cache, "lumivant-bench-program") and the screens of failed steps are kept.
// LUMIVANT_BENCH_TRACE=1 prints every picture seen while opening, dragging and after each timed
// input, with its distance from the edit's picture and its brightness. The binary also holds the
// run of the program's memory as documents open and close (DocumentsMemoryBench.cpp);
// `--benchmark_filter=FromOutside` runs this one alone.
#include "DrivenProgram.h"

#include "tools/fixtures/DngWriter.h"

#include <X11/keysym.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace lumivant;
using namespace lumivant::program;
using namespace lumivant::program::driven;

// Places in the main window (its top-left corner at 0, 0) that only this run clicks.
const QPoint kExposure{1688, 896}; // the handle of "Exposure Comp." at 0; a pixel is 0.03 EV
const QPoint kSnapshotsTab{190, 51};
const QPoint kFirstSnapshot{67, 193};
const QRect kFirstCellPicture{268, 125, 188, 123}; // the browser's first image
// The drag: from `kDragFrom` pixels left of 0 to as far right, one pixel (one value) at a time.
constexpr int kDragFrom = 45;
constexpr auto kDragTime = 3s;

// The drag's pictures: a picture counts as a new edit when it is brighter than every one counted
// before (the value only rises) by more than `threshold` levels, and was read twice: a reading taken
// while the canvas is being drawn holds parts of two pictures and is gone at the next one, where
// a picture of a new value stands for a value's time at least. `first` receives the time of the
// first one counted (-1: none).
int distinctEdits(const std::vector<Frame>& frames, double startBrightness, double threshold, bool trace,
                  double& first) {
    int edits = 0;
    first = -1.0;
    double level = startBrightness;
    for (const Frame& frame : frames) {
        const double brightness = meanBrightness(frame.picture);
        const bool counted = frame.readAgain && brightness > level + threshold;
        if (counted) {
            if (edits == 0) first = frame.ms;
            ++edits;
            level = brightness;
        }
        if (trace) {
            std::fprintf(stderr, "drag %8.1f ms  %7.3f%s%s\n", frame.ms, brightness, frame.readAgain ? "" : "  read once",
                         counted ? "  new edit" : "");
        }
    }
    return edits;
}

// The end of the program's profile updater, looked for every 5 ms on a thread of its own until
// it is seen to end or the watch is stopped (-1: not seen to end).
class UpdaterWatch {
public:
    UpdaterWatch(qint64 pid, Clock::time_point since)
        : thread_([this, pid, since] {
              bool seen = false;
              while (!stopped_) {
                  const bool running = hasChildNamed(pid, "lumivant-profile-updater");
                  if (seen && !running) {
                      ended_ = msSince(since);
                      return;
                  }
                  seen = seen || running;
                  std::this_thread::sleep_for(5ms);
              }
          }) {}
    ~UpdaterWatch() { stop(); }
    UpdaterWatch(const UpdaterWatch&) = delete;
    UpdaterWatch& operator=(const UpdaterWatch&) = delete;

    void stop() {
        stopped_ = true;
        if (thread_.joinable()) thread_.join();
    }
    double endedMs() const { return ended_; }

private:
    std::atomic<bool> stopped_{false};
    std::atomic<double> ended_{-1.0};
    std::thread thread_;
};

void BM_EditorDrivenFromOutside(benchmark::State& state) {
    makeApplication();
    const bool trace = qEnvironmentVariableIsSet("LUMIVANT_BENCH_TRACE");
    const double load = loadAverage();
    for (auto _ : state) {
        Run run;
        const auto bigDng = [](const fs::path& photos, std::vector<std::string>& arguments) {
            fixtures::BayerDngSpec sensor;
            sensor.width = 6000;
            sensor.height = 4000;
            arguments = {(photos / "big.dng").string()};
            return fixtures::writeBayerDng(arguments[0], sensor);
        };
        if (!run.startOrSkip(state, bigDng)) {
            return;
        }
        XSession& x = run.screen.x();
        QRect question;
        if (!run.waitFor([&] { return !(question = shownWindow(x, "Film Profiles Update")).isEmpty(); }, 600s)) {
            run.fail(state, "no first-open question");
            return;
        }
        run.window = shownWindow(x, "Lumivant");
        std::fprintf(stderr, "main window %dx%d+%d+%d\n", run.window.width(), run.window.height(), run.window.x(),
                     run.window.y());
        std::this_thread::sleep_for(500ms); // its buttons painted
        x.click(question.topLeft() + kUpdateNow);
        const auto updateNow = Clock::now();
        // The updater's end, watched beside the canvas (its start may take a moment).
        UpdaterWatch updater(run.program->processId(), updateNow);
        // The question stands over the canvas until it closes; the canvas is empty or black until
        // the picture comes. The raw file shows its reduced decode first, the full one seconds
        // later: the picture it rests on is the image's processed picture, and the first frame of
        // that edit (at either size) is the first picture.
        if (!run.waitFor([&] { return shownWindow(x, "Film Profiles Update").isEmpty(); }, 60s)) {
            run.fail(state, "the first-open question stays");
            return;
        }
        const std::vector<Frame> opening = run.watchUntilRest(updateNow, showsAnImage, 10s);
        updater.stop();
        const QImage plain = opening.back().picture;
        if (trace) {
            for (std::size_t i = 0; i < opening.size(); ++i) {
                std::fprintf(stderr, "opening %8.1f ms  image %d  %.1f levels off the rested picture\n", opening[i].ms,
                             showsAnImage(opening[i].picture) ? 1 : 0, pictureDifference(opening[i].picture, plain));
            }
        }
        if (!showsAnImage(plain)) {
            run.keepScreen("editor-driven-no-picture");
            run.fail(state, "the canvas rested on no picture of the image");
            return;
        }
        state.counters["first_picture_ms"] = firstOfLastShowing(opening, plain);
        state.counters["update_ms"] = updater.endedMs();
        state.counters["after_update_ms"] =
            updater.endedMs() < 0.0 ? -1.0 : firstOfLastShowing(opening, plain) - updater.endedMs();

        // The look: its first click gives its picture, which the later steps are compared with.
        const auto otherThan = [](const QImage& before) {
            return [before](const QImage& picture) { return pictureDifference(picture, before) > kOtherEdit; };
        };
        const auto sameEditAs = [](const QImage& reference) {
            return [reference](const QImage& picture) { return pictureDifference(picture, reference) <= kSameEdit; };
        };
        x.click(run.at(kCinemaNight));
        const std::vector<Frame> looking = run.watchUntilRest(Clock::now(), otherThan(plain), kRest);
        const QImage look = looking.back().picture;
        if (!otherThan(plain)(look)) {
            run.keepScreen("editor-driven-no-look");
            run.fail(state, "the preset did not change the picture");
            return;
        }
        state.counters["look_first_ms"] = firstShowing(looking, look);

        x.movePointer(run.at(kCanvas.center()));
        x.typeKey(XK_z, kCtrl);
        state.counters["undo_ms"] = run.timeToPicture(Clock::now(), plain, "undo", trace);
        x.click(run.at(kCinemaNight));
        state.counters["look_ms"] = run.timeToPicture(Clock::now(), look, "look", trace);

        // A snapshot of the look; then the change it is restored from: "Exposure Comp." clicked at
        // the drag's end (its picture, compared with the picture the drag settles on), at its start,
        // and the drag. A press on the track takes the value under the pointer, as the drag does.
        x.movePointer(run.at(kCanvas.center()));
        x.typeKey(XK_s, kCtrl);
        const QPoint from = run.at(kExposure) - QPoint(kDragFrom, 0);
        const QPoint to = from + QPoint(2 * kDragFrom, 0);
        x.click(to);
        const QImage dragEnd = run.watchUntilRest(Clock::now(), otherThan(look), kRest).back().picture;
        x.click(from);
        const QImage dragStart = run.watchUntilRest(Clock::now(), otherThan(dragEnd), kRest).back().picture;
        if (!otherThan(look)(dragEnd) || !otherThan(dragEnd)(dragStart)) {
            run.keepScreen("editor-driven-no-exposure");
            run.fail(state, "\"Exposure Comp.\" did not change the picture");
            return;
        }

        // The drag: one pixel (one value) further every 3 s / (2 * kDragFrom), the canvas read every
        // 8 ms (a picture of a value stands 33 ms at the least; reading more often takes cores from a
        // program held to two). Values never repeat and only rise, so the pictures that count are
        // those brighter than all before them (meanBrightness). A step of one pixel moves the mean by
        // (end - start) / steps on average; counting from a third of that leaves re-renders out (a
        // tenth of a level) and takes in the smaller steps where the film curve flattens.
        const double startBrightness = meanBrightness(dragStart);
        const double step = (meanBrightness(dragEnd) - startBrightness) / (2 * kDragFrom);
        x.movePointer(from);
        x.pressButton();
        const auto dragBegan = Clock::now();
        std::vector<Frame> dragging{{0.0, run.canvas()}};
        int moved = 0;
        while (Clock::now() - dragBegan < kDragTime) {
            const int due = static_cast<int>(2 * kDragFrom * (msSince(dragBegan) / 3000.0));
            if (due > moved) {
                moved = std::min(due, 2 * kDragFrom);
                x.movePointer(from + QPoint(moved, 0));
            }
            std::this_thread::sleep_for(8ms);
            QImage now = run.canvas();
            if (now != dragging.back().picture) {
                dragging.push_back({msSince(dragBegan), std::move(now)});
            } else {
                dragging.back().readAgain = true;
            }
        }
        // The last picture of the drag stays until the next one.
        dragging.back().readAgain = true;
        x.movePointer(to);
        const double dragMs = msSince(dragBegan);
        x.releaseButton();
        state.counters["settle_ms"] = run.timeToPicture(Clock::now(), dragEnd, "settle", trace);
        double firstDragMs = -1.0;
        const int edits = distinctEdits(dragging, startBrightness, step / 3.0, trace, firstDragMs);
        std::fprintf(stderr, "drag: %d distinct edits in %zu pictures; a value's step %.3f levels\n", edits,
                     dragging.size() - 1, step);
        state.counters["drag_fps"] = edits * 1000.0 / dragMs;
        state.counters["drag_changes_fps"] = static_cast<double>(dragging.size() - 1) * 1000.0 / dragMs;
        state.counters["first_drag_ms"] = firstDragMs;

        // The snapshot restored from its list.
        x.click(run.at(kSnapshotsTab));
        const QRect snapshot(kFirstSnapshot - QPoint(40, 40), QSize(80, 80));
        if (!run.waitFor([&] { return distinctColours(run.grab(snapshot)) > 20; }, 60s)) {
            run.keepScreen("editor-driven-no-snapshot");
            run.fail(state, "the snapshots list shows no snapshot");
            return;
        }
        std::this_thread::sleep_for(500ms); // the list laid out
        x.doubleClick(run.at(kFirstSnapshot));
        state.counters["restore_ms"] = run.timeToPicture(Clock::now(), look, "restore", trace);
        x.click(run.at(kPresetsTab));
        run.settle();

        // The edited image opened again from the browser, its profiles installed: Return applies the
        // edits and leaves the editor (the browser shows the image's folder, the image selected).
        x.movePointer(run.at(kCanvas.center()));
        x.typeKey(XK_Return);
        run.watchUntilRest(Clock::now(), otherThan(look));
        if (!run.waitFor([&] { return distinctColours(run.grab(kFirstCellPicture)) > 20; }, 60s)) {
            run.keepScreen("editor-driven-no-browser");
            run.fail(state, "the browser shows no picture of the image");
            return;
        }
        if (trace) run.keepScreen("editor-driven-browser");
        x.doubleClick(run.at(kFirstCellPicture.center()));
        const std::vector<Frame> reopening = run.watchUntilRest(Clock::now(), sameEditAs(look), 10s);
        if (trace) {
            for (const Frame& frame : reopening) {
                std::fprintf(stderr, "reopening %8.1f ms  %.1f levels off the look's picture\n", frame.ms,
                             pictureDifference(frame.picture, look));
            }
        }
        if (!sameEditAs(look)(reopening.back().picture)) {
            run.keepScreen("editor-driven-reopen");
            std::fprintf(stderr, "reopen: the canvas rested %.1f levels off the look's picture\n",
                         pictureDifference(reopening.back().picture, look));
        }
        state.counters["reopen_picture_ms"] = firstOfLastShowing(reopening, look);
        if (trace) run.keepScreen("editor-driven-end");

        state.counters["vmhwm_mib"] = residentMib(run.program->processId(), "VmHWM:");
        state.counters["load_end"] = loadAverage();
        state.SetIterationTime(dragMs / 1000.0);
    }
    state.counters["load"] = load;
}
BENCHMARK(BM_EditorDrivenFromOutside)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
