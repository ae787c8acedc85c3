// The editor as a user meets it: the `lumivant` executable started on a private Xvfb (1920 x 1080)
// with a fresh home and a generated 24 MP DNG on its command line, driven only through the window
// system (XTest clicks, keys and a pointer drag) and watched only on the screen (the canvas's pixels).
// The histogram and the presets list show throughout, the filmstrip is on (the program draws it once
// two images are open).
//
//   first_picture_ms  "Update now" clicked in the first-open question to the first processed picture
//                     of the image: a picture of the image's default edit as the canvas shows it once
//                     it rests (its reduced decode counts; an empty or black canvas does not)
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
//   settle_ms         release of that drag to the picture of its last value (taken before the drag)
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
// input, with its distance from the edit's picture and its brightness.
#include "Pictures.h"
#include "ProgramRun.h"

#include "support/ResidentMemory.h"
#include "tools/fixtures/DngWriter.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <X11/keysym.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace lumivant;
using namespace lumivant::program;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double loadAverage() {
    std::ifstream file("/proc/loadavg");
    double load = 0.0;
    file >> load;
    return load;
}

// The peak resident memory of a process in MiB (its VmHWM); -1 when it cannot be read.
double peakResidentMib(qint64 pid) {
    const std::optional<double> kib = bench::statusKib("/proc/" + std::to_string(pid) + "/status", "VmHWM:");
    return kib ? *kib / 1024.0 : -1.0;
}

// Places in the main window (its top-left corner at 0, 0). The canvas area read leaves out the top
// of the canvas, where notifications ("Snapshot saved") are drawn over the picture.
const QRect kCanvas{380, 170, 1060, 630};
const QPoint kCinemaNight{67, 490};
const QPoint kExposure{1688, 896}; // the handle of "Exposure Comp." at 0; a pixel is 0.03 EV
const QPoint kUpdateNow{377, 158}; // in the "Film Profiles Update" question
const QPoint kPresetsTab{75, 51};
const QPoint kSnapshotsTab{190, 51};
const QPoint kFirstSnapshot{67, 193};

// Two pictures of one edit (film grain drawn anew, a reduced picture of it) lie within this in the
// levels of pictureDifference; the edits a run compares lie further apart than kOtherEdit.
constexpr double kSameEdit = 3.0;
constexpr double kOtherEdit = 8.0;
// How long the canvas must stand still to be taken as at rest (kRest before a picture is kept as an
// edit's), and the bound of every wait.
constexpr auto kQuiet = 3s;
constexpr auto kRest = 5s;
constexpr auto kBound = 60s;
// The drag: from `kDragFrom` pixels left of 0 to as far right, one pixel (one value) at a time.
constexpr int kDragFrom = 45;
constexpr auto kDragTime = 3s;

// A picture of the image: detail (not a flat fill), and not a black canvas.
bool showsAnImage(const QImage& picture) {
    if (picture.isNull() || distinctColours(picture, 8) < 50) return false;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    double sum = 0.0;
    for (int y = 0; y < rgb.height(); y += 4) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); x += 4) sum += qGray(line[x]);
    }
    return sum / ((rgb.height() + 3) / 4 * ((rgb.width() + 3) / 4)) > 16.0;
}

// The mean brightness of a picture in 8-bit levels. The film curve maps a higher exposure to a
// brighter picture everywhere it does not clip, so over the canvas this mean rises with every step
// of "Exposure Comp." while grain drawn anew or a full-size picture after a reduced one of the same
// value moves it by a small fraction of a step (the whole canvas averages them out; measured with
// "Cinema Night": a re-render 0.1 level, a step 2 levels): a picture of the drag is a new edit when
// it is brighter than every one before it by a part of one step.
double meanBrightness(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    double sum = 0.0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) sum += 0.299 * qRed(line[x]) + 0.587 * qGreen(line[x]) + 0.114 * qBlue(line[x]);
    }
    return sum / (static_cast<double>(rgb.width()) * rgb.height());
}

struct Frame {
    double ms; // since the input that led to it
    QImage picture;
    bool readAgain = false; // still shown at the next reading (set by the drag only)
};

// The moment of the first frame that shows `reference`'s edit; -1 when none does.
double firstShowing(const std::vector<Frame>& frames, const QImage& reference) {
    for (const Frame& frame : frames) {
        if (pictureDifference(frame.picture, reference) <= kSameEdit) return frame.ms;
    }
    return -1.0;
}

// How many frames after the first that shows `reference`'s edit show another picture.
int othersAfter(const std::vector<Frame>& frames, const QImage& reference) {
    int others = 0;
    bool shown = false;
    for (const Frame& frame : frames) {
        const bool right = pictureDifference(frame.picture, reference) <= kSameEdit;
        others += shown && !right ? 1 : 0;
        shown = shown || right;
    }
    return others;
}

// The largest shown top-level window of that title (the program's window, one of its dialogs); an
// empty rectangle when none is shown.
QRect shownWindow(XSession& x, const std::string& title) {
    QRect largest;
    for (const TopWindow& window : x.topWindows()) {
        const QRect& g = window.geometry;
        if (window.title == title && g.width() * g.height() > largest.width() * largest.height()) largest = g;
    }
    return largest;
}

// What the bench keeps between runs (the driver's kernel cache, the screens of failed steps):
// $XDG_CACHE_HOME/lumivant-bench-program, else ~/.cache/lumivant-bench-program.
fs::path benchCacheFolder() {
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    const fs::path base = !cache.isEmpty() ? fs::path(cache.toStdString())
                                           : fs::path(qEnvironmentVariable("HOME").toStdString()) / ".cache";
    return base / "lumivant-bench-program";
}

// TMPDIR pointed at a folder for as long as the object lives: what the program, its driver and the
// busy processes leave there goes with the run's folder.
class TemporaryFolderSetting {
public:
    explicit TemporaryFolderSetting(const fs::path& folder) {
        if (const char* before = std::getenv("TMPDIR")) saved_ = before;
        fs::create_directories(folder);
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderSetting() {
        if (saved_) {
            ::setenv("TMPDIR", saved_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    TemporaryFolderSetting(const TemporaryFolderSetting&) = delete;
    TemporaryFolderSetting& operator=(const TemporaryFolderSetting&) = delete;

private:
    std::optional<std::string> saved_;
};

struct Run {
    Screen screen{"1920x1080x24"};
    QTemporaryDir folder;
    UserHome user{fs::path(folder.path().toStdString())};
    TemporaryFolderSetting temporaries{user.root / "tmp"};
    std::unique_ptr<ProgramRun> program;
    std::vector<std::unique_ptr<QProcess>> busy;
    QRect window;

    ~Run() {
        program.reset();
        for (auto& process : busy) {
            process->kill();
            process->waitForFinished(3000);
        }
    }

    bool start(std::string& error) {
        if (!screen.ready() || !folder.isValid()) {
            error = "no Xvfb or no temporary folder";
            return false;
        }
        if (const char* count = std::getenv("LUMIVANT_BENCH_BUSY")) {
            for (int i = 0; i < std::atoi(count); ++i) {
                busy.push_back(std::make_unique<QProcess>());
                busy.back()->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            }
        }
        // A fresh home without settings: the program asks its first-open question.
        for (const fs::path& dir : {user.dataHome(), user.configHome(), user.cacheHome(), user.runtimeDir()}) {
            fs::create_directories(dir);
        }
        fs::permissions(user.runtimeDir(), fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directories(user.home() / "photos");
        const fs::path photo = user.home() / "photos" / "big.dng";
        fixtures::BayerDngSpec sensor;
        sensor.width = 6000;
        sensor.height = 4000;
        if (!fixtures::writeBayerDng(photo.string(), sensor)) {
            error = "cannot write the DNG";
            return false;
        }
        ProgramOptions options;
        // LUMIVANT_BENCH_PROGRAM: another build of the program, to compare.
        options.executable = qEnvironmentVariableIsSet("LUMIVANT_BENCH_PROGRAM")
                                 ? qEnvironmentVariable("LUMIVANT_BENCH_PROGRAM").toStdString()
                                 : std::string(LUMIVANT_EXECUTABLE);
        options.home = user;
        // PoCL's kernel cache kept warm between runs, in the bench's own cache folder.
        options.driverCache = qEnvironmentVariableIsSet("POCL_CACHE_DIR")
                                  ? qEnvironmentVariable("POCL_CACHE_DIR").toStdString()
                                  : (benchCacheFolder() / "pocl-cache").string();
        options.arguments = {photo.string()};
        program = std::make_unique<ProgramRun>(screen, std::move(options));
        if (!program->start()) {
            error = "the program did not start";
            return false;
        }
        return true;
    }

    // What the program wrote, to see why a run stopped.
    void fail(benchmark::State& state, const char* error) {
        std::fprintf(stderr, "%s", program->outputText().c_str());
        state.SkipWithError(error);
    }

    // The whole screen as a PPM in the bench's own cache folder, to see where a run went wrong.
    void keepScreen(const std::string& name) {
        const fs::path file = benchCacheFolder() / "screens" / (name + ".ppm");
        fs::create_directories(file.parent_path());
        screen.x().grab().save(QString::fromStdString(file.string()));
        std::fprintf(stderr, "screen kept: %s\n", file.c_str());
    }

    QPoint at(QPoint inWindow) const { return window.topLeft() + inWindow; }
    QImage grab(QRect inWindow) { return screen.x().grab(inWindow.translated(window.topLeft())); }
    QImage canvas() { return grab(kCanvas); }

    bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > deadline || !program->running()) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    // Every distinct picture of the canvas from `since` until it has stood still for `quiet` on a
    // picture `accepted` takes (at most kBound), with its moment: a slow program keeps the picture
    // before an edit longer than any quiet time, so the rest that counts is on the edit's picture.
    // The canvas is read every 10 ms: often enough for the figures, while leaving the cores (two
    // under taskset) to the program.
    std::vector<Frame> watchUntilRest(Clock::time_point since, const std::function<bool(const QImage&)>& accepted,
                                      std::chrono::milliseconds quiet = kQuiet) {
        std::vector<Frame> frames{{msSince(since), canvas()}};
        bool taken = accepted(frames.back().picture);
        auto changed = Clock::now();
        const auto deadline = Clock::now() + kBound;
        while ((!taken || Clock::now() - changed < quiet) && Clock::now() < deadline && program->running()) {
            std::this_thread::sleep_for(10ms);
            QImage now = canvas();
            if (now != frames.back().picture) {
                changed = Clock::now();
                taken = accepted(now);
                frames.push_back({msSince(since), std::move(now)});
            }
        }
        return frames;
    }

    // Until the canvas stands still for kQuiet (before the next step).
    void settle() {
        watchUntilRest(Clock::now(), [](const QImage&) { return true; });
    }

    // The time from `since` to the first frame showing `reference`'s edit (-1, and the screen kept,
    // when none did within kBound); a picture of another edit in the 2.5 s after it is reported.
    double timeToPicture(Clock::time_point since, const QImage& reference, const std::string& step, bool trace) {
        std::vector<Frame> frames{{msSince(since), canvas()}};
        const auto deadline = Clock::now() + kBound;
        std::optional<Clock::time_point> shown;
        while (Clock::now() < (shown ? *shown + 2500ms : deadline) && program->running()) {
            if (!shown && pictureDifference(frames.back().picture, reference) <= kSameEdit) shown = Clock::now();
            std::this_thread::sleep_for(10ms);
            QImage now = canvas();
            if (now != frames.back().picture) frames.push_back({msSince(since), std::move(now)});
        }
        const double ms = firstShowing(frames, reference);
        for (std::size_t i = 0; trace && i < frames.size(); ++i) {
            std::fprintf(stderr, "%s %8.1f ms  %5.1f levels off, brightness %7.3f\n", step.c_str(), frames[i].ms,
                         pictureDifference(frames[i].picture, reference), meanBrightness(frames[i].picture));
        }
        if (ms < 0.0) {
            std::fprintf(stderr, "%s: the canvas stayed %.1f levels off the edit's picture\n", step.c_str(),
                         pictureDifference(frames.back().picture, reference));
            keepScreen("editor-driven-" + step);
        } else if (const int others = othersAfter(frames, reference); others > 0) {
            std::fprintf(stderr, "%s: %d pictures of another edit followed the right one\n", step.c_str(), others);
        }
        settle();
        return ms;
    }
};

// The drag's pictures: a picture counts as a new edit when it is brighter than every one counted
// before (the value only rises) by more than `threshold` levels, and was read twice: a reading taken
// while the canvas is being drawn holds parts of two pictures and is gone at the next one, where
// a picture of a new value stands for a value's time at least.
int distinctEdits(const std::vector<Frame>& frames, double startBrightness, double threshold, bool trace) {
    int edits = 0;
    double level = startBrightness;
    for (const Frame& frame : frames) {
        const double brightness = meanBrightness(frame.picture);
        const bool counted = frame.readAgain && brightness > level + threshold;
        if (counted) {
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

void BM_EditorDrivenFromOutside(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_program_editor_driven";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    const bool trace = qEnvironmentVariableIsSet("LUMIVANT_BENCH_TRACE");
    const double load = loadAverage();
    for (auto _ : state) {
        Run run;
        std::string error;
        if (!run.start(error)) {
            if (run.program) {
                run.fail(state, error.c_str());
            } else {
                state.SkipWithError(error.c_str());
            }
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
        // The question stands over the canvas until it closes; the canvas is empty or black until
        // the picture comes. The raw file shows its reduced decode first, the full one seconds
        // later: the picture it rests on is the image's processed picture, and the first frame of
        // that edit (at either size) is the first picture.
        if (!run.waitFor([&] { return shownWindow(x, "Film Profiles Update").isEmpty(); }, 60s)) {
            run.fail(state, "the first-open question stays");
            return;
        }
        const std::vector<Frame> opening = run.watchUntilRest(updateNow, showsAnImage, 10s);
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
        state.counters["first_picture_ms"] = firstShowing(opening, plain);

        // The look: its first click gives its picture, which the later steps are compared with.
        const auto otherThan = [](const QImage& before) {
            return [before](const QImage& picture) { return pictureDifference(picture, before) > kOtherEdit; };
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
        const int edits = distinctEdits(dragging, startBrightness, step / 3.0, trace);
        std::fprintf(stderr, "drag: %d distinct edits in %zu pictures; a value's step %.3f levels\n", edits,
                     dragging.size() - 1, step);
        state.counters["drag_fps"] = edits * 1000.0 / dragMs;
        state.counters["drag_changes_fps"] = static_cast<double>(dragging.size() - 1) * 1000.0 / dragMs;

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
        if (trace) run.keepScreen("editor-driven-end");

        state.counters["vmhwm_mib"] = peakResidentMib(run.program->processId());
        state.counters["load_end"] = loadAverage();
        state.SetIterationTime(dragMs / 1000.0);
    }
    state.counters["load"] = load;
}
BENCHMARK(BM_EditorDrivenFromOutside)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
