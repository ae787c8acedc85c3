#pragma once
// The fixture of the program rows: each row starts `lumivant` on a private X server with a fresh
// home, types and clicks through the window system and judges only what the screen shows and the
// files the program writes (catalog, driver cache, log). The film profiles are installed once per
// test process; the driver's kernel cache is filled once per build of the program, for all rows.
#include "EditorScreen.h"
#include "PhotoFixtures.h"
#include "Pictures.h"
#include "ProgramRun.h"
#include "ScreenWatch.h"
#include "StoredLooks.h"
#include "Waiting.h"

#include "support/MemoryGroup.h"
#include "support/TestEnvironment.h"

#include <QProcess>

#include <X11/keysym.h>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lumivant::program::rows {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Two renders of one state differ by less than this in any block mean (8-bit levels).
constexpr double kSameState = 2.0;
// A change the user sees: a crop, a look, an exposure step.
constexpr double kVisibleChange = 12.0;
// A picture that stayed this long is taken for the state's render: the unprocessed source shown
// while the film runs changes sooner than this even on a loaded machine.
constexpr auto kRest = 5s;
// A quit asked for during the first start ends the program within this, from the request to the
// process's end, on a loaded machine.
constexpr auto kQuitDeadline = 2s;

// The program under test: the one built beside the test, or another build's (LUMIVANT_PROGRAM, to
// run the rows against it).
inline fs::path program() {
    const char* other = std::getenv("LUMIVANT_PROGRAM");
    return other != nullptr && *other != '\0' ? fs::path(other) : fs::path(LUMIVANT_EXECUTABLE);
}

inline fs::path brandedPreset(const std::string& name) {
    return program().parent_path() / "Contents" / "Resources" / "branded_presets" /
           (name + ".lvpreset");
}

inline fs::path iccProfile(const std::string& name) {
    return program().parent_path() / "Contents" / "Resources" / "icc" / (name + ".icc");
}

inline bool lit(const QImage& icon) {
    int brightest = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) brightest = std::max(brightest, qGray(icon.pixel(x, y)));
    }
    return brightest > 130; // a disabled toolbar icon is drawn dark grey (75), an enabled one light
}

// The film-profile installation all warm rows share: made once per test process.
inline const fs::path& installedAssets() {
    static const fs::path assets = [] {
        UserHome template_;
        template_.root = lumivant::test::makeTempDir("program-assets");
        fs::create_directories(template_.dataHome());
        return template_.installProfiles(program()) ? template_.assets() : fs::path();
    }();
    return assets;
}

inline std::set<std::string> compiledKernels(const fs::path& driverCache) {
    std::set<std::string> kernels;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(driverCache, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->path().extension() == ".so") kernels.insert(it->path().string());
    }
    return kernels;
}

// The paths the driver's kernel cache holds: each kernel it compiles adds some (its temporary files
// too, under names of their own).
inline std::set<std::string> cachedPaths(const fs::path& driverCache) {
    std::set<std::string> paths;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(driverCache, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        paths.insert(it->path().string());
    }
    return paths;
}

// Waits for `done` while the driver compiles into `driverCache`: a compile that a machine shared
// with other builds slows several times over still ends the wait, one that adds nothing to the
// cache for kStartDeadline (a hang) fails it, and so does one still going after kCompileRounds
// such spans.
inline constexpr int kCompileRounds = 4;
template <class Condition>
bool waitWhileCompiling(Condition done, const fs::path& driverCache) {
    for (int round = 0; round < kCompileRounds; ++round) {
        const std::set<std::string> before = cachedPaths(driverCache);
        if (waitUntil(done, kStartDeadline, 200ms)) return true;
        const std::set<std::string> after = cachedPaths(driverCache);
        if (std::includes(before.begin(), before.end(), after.begin(), after.end())) return false;
    }
    return false;
}

// The program's build as the warm-up's mark names it: a rebuilt program (new kernels) warms again.
inline std::string programBuild() {
    const fs::path executable = program();
    std::error_code ec;
    return executable.string() + " " + std::to_string(fs::file_size(executable, ec)) + " " +
           std::to_string(fs::last_write_time(executable, ec).time_since_epoch().count());
}

// One test process at a time, while the object lives: the lock of a file in the shared cache.
class CacheTurn {
public:
    explicit CacheTurn(const fs::path& lockFile) : fd_(::open(lockFile.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~CacheTurn() {
        if (fd_ >= 0) ::close(fd_);
    }
    CacheTurn(const CacheTurn&) = delete;
    CacheTurn& operator=(const CacheTurn&) = delete;

private:
    int fd_;
};

// The tests' shared driver cache, filled by a start in an empty folder (where nothing but the
// start-up build needs the device) once for each build of the program: the test processes that
// start together take turns, and the first one's mark in the cache spares the others the start.
inline bool warmDriverCache(Screen& screen) {
    static const bool warm = [&] {
        const fs::path cache = std::getenv("POCL_CACHE_DIR");
        fs::create_directories(cache);
        const CacheTurn turn(cache / "program-rows.lock");
        const fs::path mark = cache / "program-rows-warm";
        if (readFile(mark) == programBuild()) return true;
        UserHome home;
        home.root = lumivant::test::makeTempDir("program-warm-up");
        fs::create_directories(home.root / "empty");
        home.prepare(home.root / "empty");
        ProgramOptions options;
        options.executable = program();
        options.home = home;
        options.driverCache = cache;
        const auto waiting = [&](ProgramRun& run) {
            for (const TopWindow& window : run.otherWindows()) {
                if (window.title == "Please wait") return true;
            }
            return false;
        };
        bool built = false;
        {
            ProgramRun run(screen, options);
            if (run.start() && run.waitForWindow(kStartDeadline)) {
                // A cache that holds the program's kernels already shows no dialog; an empty one
                // shows it within a minute, for as long as the build takes.
                if (compiledKernels(cache).size() < 20) waitUntil([&] { return waiting(run); }, 60s, 100ms);
                built = waitWhileCompiling([&] { return !waiting(run); }, cache);
                run.close(60s);
            }
        }
        if (built) {
            const fs::path written = mark.string() + "." + std::to_string(::getpid());
            { std::ofstream(written) << programBuild(); }
            std::error_code ec;
            fs::rename(written, mark, ec);
        }
        return built;
    }();
    return warm;
}

// Another program's write lock on the catalog: BEGIN EXCLUSIVE on a connection of its own, held
// from construction until release() or the end of the scope, so a failed check never leaves it held.
class CatalogHeldByAnotherProgram {
public:
    explicit CatalogHeldByAnotherProgram(const fs::path& catalog) {
        // As another program, it waits out a write under way.
        held_ = sqlite3_open(catalog.c_str(), &connection_) == SQLITE_OK &&
                sqlite3_busy_timeout(connection_, 30000) == SQLITE_OK &&
                sqlite3_exec(connection_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~CatalogHeldByAnotherProgram() { release(); }
    CatalogHeldByAnotherProgram(const CatalogHeldByAnotherProgram&) = delete;
    CatalogHeldByAnotherProgram& operator=(const CatalogHeldByAnotherProgram&) = delete;
    bool held() const { return held_; }
    // Ends the lock and closes the connection; true when it was held and its transaction ended.
    bool release() {
        const bool ended = std::exchange(held_, false) &&
                           sqlite3_exec(connection_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(std::exchange(connection_, nullptr));
        return ended;
    }

private:
    sqlite3* connection_ = nullptr;
    bool held_ = false;
};

// A camera raw file (DNG) of the size, written by the fixture tool.
inline bool writeCameraDng(const fs::path& file, int width, int height);

class ProgramRows : public ::testing::Test {
protected:
    void SetUp() override {
        root = lumivant::test::makeTempDir("program-row");
        photos = root / "photos";
        fs::create_directories(photos);
        user.root = root / "user";
        ASSERT_TRUE(screen.ready()) << "no private X server";
    }

    void TearDown() override {
        if (HasFailure()) shot("failed");
        // A failure because the program is gone says so, with what it wrote last (unless the wait
        // that stopped on its end said it already).
        if (HasFailure() && run) {
            if (const std::string fate = run->fate(lumivant::test::outputDir("program-rows")); !fate.empty()) {
                const std::string output = run->endReported() ? std::string() : run->outputText();
                ADD_FAILURE() << fate << (output.empty() ? "" : "; its last output:\n")
                              << output.substr(output.size() - std::min<std::size_t>(output.size(), 4000));
            }
        }
        if (run) run->close(60s);
    }

    // A fresh home in the photo folder; the driver cache empty (cold) or the tests' shared one.
    // The film profiles are installed, as after an earlier "Update now", unless the row is a new
    // user's first start. In `group` from its start when one is given.
    void launch(bool cold, bool profilesInstalled = true, const lumivant::test::MemoryGroup* group = nullptr) {
        user.prepare(photos);
        if (!cold) {
            ASSERT_TRUE(warmDriverCache(screen)) << "the shared driver cache could not be filled";
        }
        if (profilesInstalled) {
            ASSERT_FALSE(installedAssets().empty()) << "the profile updater failed";
            fs::copy(installedAssets(), user.assets(), fs::copy_options::recursive);
        }
        ProgramOptions options;
        options.executable = program();
        options.home = user;
        options.driverCache = cold ? root / "driver-cache" : fs::path(std::getenv("POCL_CACHE_DIR"));
        driverCache = options.driverCache;
        options.environment = environment;
        options.cores = cores;
        run = std::make_unique<ProgramRun>(screen, options);
        ASSERT_TRUE(run->start());
        if (group != nullptr) {
            ASSERT_TRUE(group->admit(static_cast<pid_t>(run->processId())));
        }
        const std::optional<TopWindow> window = run->waitForWindow(kStartDeadline);
        ASSERT_TRUE(window) << run->outputText();
        x().focus(window->id);
        if (!cold) {
            ASSERT_TRUE(waitUntil([&] { return !anyOtherWindowTitled("Please wait"); }, kStartDeadline))
                << "the wait dialog stays on a warm driver cache";
        }
    }

    // What starts the program in the user's home (prepared already) with the film profiles
    // installed, as after an earlier "Update now", and the driver's kernel cache in `driverCache`.
    ProgramOptions withProfilesInstalled(const fs::path& driverCache) {
        if (installedAssets().empty()) {
            ADD_FAILURE() << "the profile updater failed";
        } else {
            fs::copy(installedAssets(), user.assets(), fs::copy_options::recursive);
        }
        ProgramOptions options;
        options.executable = program();
        options.home = user;
        options.driverCache = driverCache;
        return options;
    }

    // The same home again: its settings, catalog and installed profiles as the last run left them;
    // the driver's kernel cache the tests' shared one unless another is given.
    void relaunch(const fs::path& driverCacheFolder = std::getenv("POCL_CACHE_DIR")) {
        ProgramOptions options;
        options.executable = program();
        options.home = user;
        options.driverCache = driverCacheFolder;
        run = std::make_unique<ProgramRun>(screen, options);
        ASSERT_TRUE(run->start());
        const std::optional<TopWindow> window = run->waitForWindow(kStartDeadline);
        ASSERT_TRUE(window) << run->outputText();
        x().focus(window->id);
    }

    XSession& x() { return screen.x(); }
    QImage at(QRect area) { return x().grab(area); }

    void shot(const std::string& name) {
        const fs::path folder = lumivant::test::outputDir("program-rows");
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        x().grab().save(QString::fromStdString((folder / (test + "-" + name + ".png")).string()));
    }

    // A window other than the main window with this title, within the deadline.
    std::optional<TopWindow> waitForWindowTitled(const std::string& title, std::chrono::milliseconds deadline) {
        std::optional<TopWindow> found;
        waitUntil(
            [&] {
                for (const TopWindow& window : run->otherWindows()) {
                    if (window.title == title) found = window;
                }
                return found.has_value();
            },
            deadline, 100ms);
        return found;
    }

    bool anyOtherWindowTitled(const std::string& title) {
        for (const TopWindow& window : run->otherWindows()) {
            if (window.title == title) return true;
        }
        return false;
    }

    // The full-screen preview's window, while it is open: it covers most of the screen.
    std::optional<TopWindow> fullScreenPreview() {
        for (const TopWindow& window : run->otherWindows()) {
            if (window.geometry.width() * 2 > x().screenSize().width()) return window;
        }
        return std::nullopt;
    }

    // The editor's toolbar shows its Close button; the browser's does not.
    bool editorShown() { return distinctColours(at(screen::kCloseButton), 1) > 4; }

    // Opens the cell's image with a double click; answers "Update now" when the program asks.
    void open(int cell) {
        ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(cell))) > 20; }, kPictureDeadline))
            << "the cell shows no picture";
        x().doubleClick(screen::cell(cell));
        ASSERT_TRUE(editorComes()) << "the editor did not open; " << windowsShown();
    }

    // Every image of the folder in the editor together (the filmstrip holds them), the first one
    // current: Ctrl+A, then Return opens the selection.
    void openAll() {
        ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(1))) > 20; }, kPictureDeadline))
            << "the browser shows no pictures";
        x().typeKey(XK_a, kCtrl);
        x().typeKey(XK_Return);
        ASSERT_TRUE(editorComes()) << "the editor did not open; " << windowsShown();
    }

    // The editor shown, the device ready for it, within the start's deadline; a screen shot when not.
    bool editorComes() {
        const bool shown = waitUntil(
            [&] {
                answerProfilesQuestion();
                return editorShown() && !anyOtherWindowTitled("Please wait");
            },
            kStartDeadline);
        if (!shown) shot("editor-did-not-open");
        return shown;
    }

    // What a person sees besides the main window, in words, for a failure's message.
    std::string windowsShown() {
        std::string text = "the windows over the main window:";
        const std::vector<TopWindow> windows = run->otherWindows();
        if (windows.empty()) text += " none";
        for (const TopWindow& window : windows) {
            text += " \"" + window.title + "\" " + std::to_string(window.geometry.width()) + "x" +
                    std::to_string(window.geometry.height()) + " at " + std::to_string(window.geometry.x()) + "," +
                    std::to_string(window.geometry.y()) + ";";
        }
        return text;
    }

    void answerProfilesQuestion() {
        for (const TopWindow& window : run->otherWindows()) {
            if (window.title == "Film Profiles Update") {
                x().click(window.geometry.topLeft() + screen::kUpdateNowOffset);
                profilesQuestionAnswered = true;
            }
        }
    }

    // Clicks the cell and waits until the browser shows it selected (the status line names it).
    // Input given as `before` goes to the program in one burst with the click.
    void select(int cell, const std::function<void()>& before = {}) {
        const QImage shown = at(screen::kStatusLine);
        if (before) {
            x().startBurst();
            before();
        }
        x().click(screen::cell(cell));
        if (before) x().endBurst();
        EXPECT_TRUE(waitUntil([&] { return at(screen::kStatusLine) != shown; }, kPictureDeadline))
            << "cell " << cell << " was not selected";
    }

    // A picture on the canvas, not the empty canvas or a flat fill.
    static bool showsPicture(const QImage& p) { return distinctColours(p) > 50 && !pictureBounds(p).isEmpty(); }

    // The canvas once the picture rests: shown, and unchanged for a while.
    QImage restingCanvas(ScreenWatch& canvas) {
        const std::optional<QImage> picture = canvas.waitForRest(
            [&](const QImage& p) {
                answerProfilesQuestion();
                return showsPicture(p);
            },
            kRest, kPictureDeadline);
        EXPECT_TRUE(picture) << "no picture came to rest";
        return picture.value_or(QImage());
    }

    // The canvas once it rests on the film's render of the shown state. Until the film run of a new
    // image (an opened one, a crop) ends the canvas shows the unprocessed source, which rests longer
    // than kRest on a busy machine: with a look a picture counts only when it lies well off `file`
    // drawn unprocessed (cropped as cropTopLeft crops, when `cropped`). Without a look the render is
    // the source itself (within half a level): any picture that rests is it.
    QImage restingRender(ScreenWatch& canvas, const fs::path& file, bool look, bool cropped = false) {
        const QImage source(QString::fromStdString(file.string()));
        EXPECT_FALSE(source.isNull()) << file;
        double last = 0.0;
        QImage judged; // the search for a crop takes a while: a picture that stays is judged once
        const std::optional<QImage> picture = canvas.waitForRest(
            [&](const QImage& p) {
                answerProfilesQuestion();
                if (!showsPicture(p)) return false;
                if (!look) return true;
                if (p != judged) last = differenceFromUnprocessed(p, source, cropped);
                judged = p;
                // A look's render lies 15-21 levels off the source; the source drawn unprocessed
                // within a level, or two for the nearest crop found.
                return last > 3 * kSameState;
            },
            kRest, kPictureDeadline);
        EXPECT_TRUE(picture) << "no render of the state came to rest; the last picture lay " << last
                             << " levels from the unprocessed source";
        return picture.value_or(QImage());
    }

    // The look's picture at rest, told from the same file without the look: the file of `plainCell`
    // is opened and rests, Return closes it, and the file of `lookedCell` opens and rests on a
    // picture more than `apart` off it. (Opened alone, the looked file's unprocessed picture may not
    // show at all, the film can come first, or rest a while on a loaded machine.) Null, with the
    // failure added, when a step fails.
    std::optional<QImage> restingLookBesidePlain(ScreenWatch& canvas, int plainCell, int lookedCell, double apart) {
        open(plainCell);
        const std::optional<QImage> plain = canvas.waitForRest(showsPicture, kRest, kPictureDeadline);
        if (!plain) {
            ADD_FAILURE() << "the file without the look was not shown";
            return std::nullopt;
        }
        x().typeKey(XK_Return);
        if (!waitUntil([&] { return !editorShown(); }, kPictureDeadline)) {
            ADD_FAILURE() << "Return did not close the editor";
            return std::nullopt;
        }
        open(lookedCell);
        const std::optional<QImage> looked = canvas.waitForRest(
            [&](const QImage& p) { return showsPicture(p) && pictureDifference(p, *plain) > apart; }, kRest,
            kPictureDeadline);
        if (!looked) ADD_FAILURE() << "the look was not shown";
        return looked;
    }

    bool histogramShown() { return distinctColours(at(screen::kHistogram), 2) > 12; }

    // The top line of a long notification's white frame, as a row of the screen white across most
    // of the window: where it lies (its ends and its row), or nothing while none shows.
    std::optional<QRect> wideNotificationTop() {
        const QImage band = at(screen::kWideNotificationTop);
        for (int y = 0; y < band.height(); ++y) {
            int first = -1, last = -1, white = 0;
            for (int x = 0; x < band.width(); ++x) {
                if (qRed(band.pixel(x, y)) < 220 || qGreen(band.pixel(x, y)) < 220 || qBlue(band.pixel(x, y)) < 220)
                    continue;
                ++white;
                if (first < 0) first = x;
                last = x;
            }
            if (white * 10 > band.width() * 8)
                return QRect(screen::kWideNotificationTop.left() + first, screen::kWideNotificationTop.top() + y,
                             last - first + 1, 1);
        }
        return std::nullopt;
    }

    // Back to the browser with Esc; true when no question was asked on the way.
    bool escapeAsksNothing() {
        x().typeKey(XK_Escape);
        bool asked = false;
        const bool back = waitUntil(
            [&] {
                for (const TopWindow& window : run->otherWindows()) asked = asked || window.title != "Please wait";
                return asked || !editorShown();
            },
            kPictureDeadline, 100ms);
        if (asked) {
            shot("asked");
            x().typeKey(XK_Escape);
            waitUntil([&] { return run->otherWindows().empty(); }, 30s);
        }
        return back && !asked;
    }


    // Types the key and watches the canvas: it reaches `expected` (the same state's render) within
    // the deadline, and no frame after that differs from it (nothing older comes back). False when
    // the picture never came.
    bool keyShows(ScreenWatch& canvas, std::uint32_t key, unsigned modifiers, const QImage& expected,
                  const std::string& step) {
        canvas.clear();
        x().typeKey(key, modifiers);
        return comesTo(canvas, expected, step);
    }

    // Watches the canvas (from the frames kept since its last clear): it reaches `expected` within
    // the deadline and no frame after that differs from it. False when the picture never came.
    bool comesTo(ScreenWatch& canvas, const QImage& expected, const std::string& step) {
        SCOPED_TRACE(step);
        double nearest = 1000.0;
        const bool reached = canvas.watchUntil(
            [&](const QImage& p) {
                nearest = std::min(nearest, pictureDifference(p, expected));
                return pictureDifference(p, expected) <= kSameState;
            },
            kPictureDeadline);
        if (!reached) {
            shot(step + "-never");
            ADD_FAILURE() << "the canvas never showed the state's picture; the nearest frame was " << nearest
                          << " levels off";
            return false;
        }
        const std::size_t right = canvas.frames().size() - 1;
        canvas.watchFor(2500ms);
        for (std::size_t i = right; i < canvas.frames().size(); ++i) {
            const double off = pictureDifference(canvas.frames()[i].picture, expected);
            EXPECT_LE(off, kSameState) << "a stale or wrong picture followed the right one (frame " << i << ")";
        }
        return true;
    }

    // Leaves the editor with Return, opens the first image again and waits for the canvas to rest on
    // `expected` (a fresh render of what was stored). Its unprocessed source may rest a few seconds
    // first on a busy machine, so the first resting picture need not be the render. Fails with
    // `what` and the nearest the reopened canvas came.
    void reopenedRestsOn(ScreenWatch& canvas, const QImage& expected, const std::string& what) {
        x().typeKey(XK_Return);
        ASSERT_TRUE(waitUntil([&] { return !editorShown(); }, kPictureDeadline));
        open(0);
        double nearest = 1000.0;
        const std::optional<QImage> fresh = canvas.waitForRest(
            [&](const QImage& p) {
                nearest = std::min(nearest, pictureDifference(p, expected));
                return pictureDifference(p, expected) <= kSameState;
            },
            kRest, kPictureDeadline);
        EXPECT_TRUE(fresh) << what << ": the reopened image came " << nearest << " levels near it at best";
    }

    // Clicks the crop tool's button and waits for the crop editor: in crop mode the picture is
    // drawn smaller, inside the editor's frame. The frame (in the canvas) is taken once it stays:
    // a handle grabbed off the corner of a frame still being laid out rotates the picture instead
    // of cropping it. Empty when crop mode did not show.
    QRect enterCropMode(ScreenWatch& canvas, QPoint cropButton = screen::kCropButton) {
        x().click(cropButton);
        QRect frame, before;
        const bool shown = waitUntil(
            [&] {
                before = std::exchange(frame, pictureBounds(canvas.now(), qRgb(0, 0, 0), 6));
                return !frame.isEmpty() && frame.width() < screen::kCanvas.width() - 40 && frame == before;
            },
            kPictureDeadline, 500ms);
        return shown ? frame : QRect();
    }

    // Crops a quarter off the top left corner with the crop editor's handle, then Return; input
    // given as `after` goes to the program in one burst with the Return. The crop tool's button is
    // lower for a raw file (kRawCropButton).
    void cropTopLeft(ScreenWatch& canvas, const std::function<void()>& after = {},
                     QPoint cropButton = screen::kCropButton) {
        const QRect frame = enterCropMode(canvas, cropButton);
        ASSERT_FALSE(frame.isEmpty()) << "crop mode did not show";
        const QPoint handle = screen::kCanvas.topLeft() + frame.topLeft() + QPoint(4, 4);
        const QPoint to = handle + QPoint(frame.width() / 4, frame.height() / 4);
        x().movePointer(handle);
        x().pressButton();
        for (int step = 1; step <= 10; ++step) {
            x().movePointer(handle + (to - handle) * step / 10);
            x().sync();
            std::this_thread::sleep_for(30ms);
        }
        x().releaseButton();
        x().sync();
        x().startBurst();
        x().typeKey(XK_Return);
        if (after) after();
        x().endBurst();
    }

    // A dozen 24 MP camera raw files in a memory group of `limit` bytes, browsed and stepped through:
    // the grid's thumbnails and the editor's decodes take turns on the process's decode budget, and an
    // image that does not fit even alone is refused in words ("too large to decode", "Not enough memory
    // for this image"). The program is never killed.
    void browseAndStepThroughADozenLargeRaws(std::uint64_t limit) {
        const lumivant::test::MemoryGroup group(limit);
        if (!group.made()) GTEST_SKIP() << "no memory group can be made here";
        // The program ended before its group is removed (a group with a process in it stays).
        struct EndBeforeTheGroup {
            ProgramRows& rows;
            ~EndBeforeTheGroup() {
                if (::testing::Test::HasFailure() && rows.run) rows.shot("failed-in-group");
                rows.run.reset();
            }
        } end{*this};
        constexpr int kRaws = 12;
        for (int i = 0; i < kRaws; ++i) {
            const std::string name = std::string("raw-") + static_cast<char>('a' + i) + ".dng";
            ASSERT_TRUE(writeCameraDng(photos / name, 6000, 4000)) << name;
        }
        launch(false, true, &group);
        // The cells in sight, two rows of four, their thumbnails decoded at once: each shows its picture,
        // or the log says why it could not be made.
        constexpr int kCellsInSight = 8;
        for (int cell = 0; cell < kCellsInSight; ++cell) {
            const std::string refused = std::string("Failed to load image for preview: ") +
                                        (photos / (std::string("raw-") + static_cast<char>('a' + cell) + ".dng")).string();
            EXPECT_TRUE(waitUntil(
                [&] {
                    return !run->running() || distinctColours(at(screen::cellThumbnail(cell))) > 20 ||
                           readFile(user.log()).find(refused) != std::string::npos;
                },
                180s))
                << "cell " << cell << " shows no picture, and no word why";
            ASSERT_TRUE(run->running()) << "killed while the grid made its thumbnails: " << run->ending();
        }
        shot("raw-grid");
        x().typeKey(XK_a, kCtrl);
        x().typeKey(XK_Return);
        ASSERT_TRUE(editorComes()) << "the editor did not open; " << windowsShown();
        for (int step = 1; step < kRaws; ++step) {
            const QImage named = at(screen::kStatusLine);
            x().typeKey(XK_Right);
            ASSERT_TRUE(waitUntil([&] { return !run->running() || at(screen::kStatusLine) != named; }, kPictureDeadline))
                << "step " << step << " made no other image current";
            ASSERT_TRUE(run->running()) << "killed at step " << step << ": " << run->ending();
            // Each image's decodes under way before the next step.
            std::this_thread::sleep_for(2s);
        }
        // The last image's decodes ended, shown or refused.
        std::this_thread::sleep_for(10s);
        ASSERT_TRUE(run->running()) << "killed after the last step: " << run->ending();
        shot("raw-last");
        const std::string log = readFile(user.log());
        for (const char* refusal : {"Image refused", "too large to decode", "Not enough memory"}) {
            if (const std::size_t at = log.find(refusal); at != std::string::npos) {
                std::cout << "refused in words: " << log.substr(at, log.find('\n', at) - at) << std::endl;
            }
        }
        std::cout << "the memory group's peak: " << group.peak() / 1'000'000 << " MB of " << limit / 1'000'000 << " MB"
                  << std::endl;
    }

    fs::path root, photos, driverCache;
    UserHome user;
    // What launch() gives the program besides its home: more variables, the processors it may use.
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<int> cores;
    Screen screen{screen::kSize};
    std::unique_ptr<ProgramRun> run;
    bool profilesQuestionAnswered = false;
};

// A camera raw file (DNG) of the size, written by the fixture tool.
inline bool writeCameraDng(const fs::path& file, int width, int height) {
    QProcess make;
    make.start(QStringLiteral(LUMIVANT_MAKE_DNG),
               {QString::fromStdString(file.string()), QString::number(width), QString::number(height)});
    return make.waitForFinished(300000) && make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0;
}

// The ratings the catalog holds for images named "<letter><digit>.<3 letters>", by their digit
// (below count); -1 where it holds none. Read-only, so it never holds the program's writes.
inline std::vector<int> storedRatings(const fs::path& catalog, char letter, int count) {
    std::vector<int> found(count, -1);
    sqlite3* reader = nullptr;
    if (sqlite3_open_v2(catalog.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(reader, "SELECT filename, rating FROM entries", -1, &query, nullptr);
        while (query != nullptr && sqlite3_step(query) == SQLITE_ROW) {
            const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
            const int digit = name.size() == 6 && name[0] == letter ? name[1] - '0' : -1;
            if (digit >= 0 && digit < count) found[digit] = sqlite3_column_int(query, 1);
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(reader);
    return found;
}

// The paths of the catalog's entries that have an edit, in order.
inline std::vector<std::string> editedPaths(const fs::path& catalog) {
    std::vector<std::string> paths;
    sqlite3* reader = nullptr;
    if (sqlite3_open_v2(catalog.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(reader, "SELECT path FROM entries WHERE edit_blob_id IS NOT NULL ORDER BY path", -1, &query,
                           nullptr);
        while (query != nullptr && sqlite3_step(query) == SQLITE_ROW) {
            paths.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(reader);
    return paths;
}

} // namespace lumivant::program::rows
