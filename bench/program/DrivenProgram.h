#pragma once
// What the benchmarks of the editor driven from outside share: the program started on a private
// Xvfb (1920 x 1080) with a fresh home in a temporary folder (`Run`), the places clicked in its
// main window (the default editor layout of a 1820 x 980 window), the canvas read and watched until
// it rests, pictures compared by the edit they show, and the program's memory read from /proc.
#include "Pictures.h"
#include "ProgramRun.h"

#include "support/ResidentMemory.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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

namespace lumivant::program::driven {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double loadAverage() {
    std::ifstream file("/proc/loadavg");
    double load = 0.0;
    file >> load;
    return load;
}

// A memory field of a process's status ("VmHWM:" its peak resident memory, "VmRSS:" what it has
// resident now) in MiB; -1 when it cannot be read.
inline double residentMib(qint64 pid, const char* field) {
    const std::optional<double> kib = bench::statusKib("/proc/" + std::to_string(pid) + "/status", field);
    return kib ? *kib / 1024.0 : -1.0;
}

// Whether the process has a child whose name (as the kernel keeps it, 15 characters at most)
// begins with `name`.
inline bool hasChildNamed(qint64 pid, const std::string& name) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string id = entry.path().filename().string();
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        std::getline(comm, command);
        if (command.rfind(name.substr(0, 15), 0) != 0) continue;
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("PPid:", 0) == 0) {
                if (std::atoll(line.c_str() + 5) == pid) return true;
                break;
            }
        }
    }
    return false;
}

// Places in the main window (its top-left corner at 0, 0). The canvas area read leaves out the top
// of the canvas, where notifications ("Snapshot saved") are drawn over the picture.
inline const QRect kCanvas{380, 170, 1060, 630};
inline const QPoint kCinemaNight{67, 490};
inline const QPoint kUpdateNow{377, 158}; // in the "Film Profiles Update" question
inline const QPoint kPresetsTab{75, 51};

// Two pictures of one edit (film grain drawn anew, a reduced picture of it) lie within this in the
// levels of pictureDifference; the edits a run compares lie further apart than kOtherEdit.
inline constexpr double kSameEdit = 3.0;
inline constexpr double kOtherEdit = 8.0;
// How long the canvas must stand still to be taken as at rest (kRest before a picture is kept as an
// edit's), and the bound of every wait.
inline constexpr auto kQuiet = 3s;
inline constexpr auto kRest = 5s;
inline constexpr auto kBound = 60s;

// A picture of the image: detail (not a flat fill), and not a black canvas.
inline bool showsAnImage(const QImage& picture) {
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
inline double meanBrightness(const QImage& picture) {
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
inline double firstShowing(const std::vector<Frame>& frames, const QImage& reference) {
    for (const Frame& frame : frames) {
        if (pictureDifference(frame.picture, reference) <= kSameEdit) return frame.ms;
    }
    return -1.0;
}

// The moment of the first frame of the last stretch of frames that show `reference`'s edit: the
// picture the canvas rests on from then on; -1 when the last frame does not show it.
inline double firstOfLastShowing(const std::vector<Frame>& frames, const QImage& reference) {
    double first = -1.0;
    for (const Frame& frame : frames) {
        if (pictureDifference(frame.picture, reference) > kSameEdit) {
            first = -1.0;
        } else if (first < 0.0) {
            first = frame.ms;
        }
    }
    return first;
}

// How many frames after the first that shows `reference`'s edit show another picture.
inline int othersAfter(const std::vector<Frame>& frames, const QImage& reference) {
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
inline QRect shownWindow(XSession& x, const std::string& title) {
    QRect largest;
    for (const TopWindow& window : x.topWindows()) {
        const QRect& g = window.geometry;
        if (window.title == title && g.width() * g.height() > largest.width() * largest.height()) largest = g;
    }
    return largest;
}

// What the bench keeps between runs (the driver's kernel cache, the screens of failed steps):
// $XDG_CACHE_HOME/lumivant-bench-program, else ~/.cache/lumivant-bench-program.
inline fs::path benchCacheFolder() {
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

// The Qt application the driver's processes and timers need, made once for the binary.
inline void makeApplication() {
    static int argc = 1;
    static char name[] = "bench_program_editor_driven";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// The program run: LUMIVANT_BENCH_PROGRAM names another build of it, to compare.
inline fs::path programFile() {
    return qEnvironmentVariableIsSet("LUMIVANT_BENCH_PROGRAM") ? qEnvironmentVariable("LUMIVANT_BENCH_PROGRAM").toStdString()
                                                               : std::string(LUMIVANT_EXECUTABLE);
}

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

    // Writes the run's images into its photo folder (`photos`, which also names the files for the
    // command line: false when they cannot be written) and starts the busy processes and the
    // program. A home that `photos` did not prepare is fresh, without settings: the program asks
    // its first-open question.
    using PhotoWriter = std::function<bool(const fs::path& folder, std::vector<std::string>& arguments)>;
    bool start(std::string& error, const PhotoWriter& photos) {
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
        for (const fs::path& dir : {user.dataHome(), user.configHome(), user.cacheHome(), user.runtimeDir()}) {
            fs::create_directories(dir);
        }
        fs::permissions(user.runtimeDir(), fs::perms::owner_all, fs::perm_options::replace);
        const fs::path folder = user.home() / "photos";
        fs::create_directories(folder);
        std::vector<std::string> arguments;
        if (!photos(folder, arguments)) {
            error = "cannot write the images";
            return false;
        }
        ProgramOptions options;
        options.executable = programFile();
        options.home = user;
        // PoCL's kernel cache kept warm between runs, in the bench's own cache folder.
        options.driverCache = qEnvironmentVariableIsSet("POCL_CACHE_DIR")
                                  ? qEnvironmentVariable("POCL_CACHE_DIR").toStdString()
                                  : (benchCacheFolder() / "pocl-cache").string();
        options.arguments = std::move(arguments);
        program = std::make_unique<ProgramRun>(screen, std::move(options));
        if (!program->start()) {
            error = "the program did not start";
            return false;
        }
        return true;
    }

    // start, a failure reported on the benchmark: with what the program wrote where it began.
    bool startOrSkip(benchmark::State& state, const PhotoWriter& photos) {
        std::string error;
        if (start(error, photos)) return true;
        if (program) {
            fail(state, error.c_str());
        } else {
            state.SkipWithError(error.c_str());
        }
        return false;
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

} // namespace lumivant::program::driven
