// The real program, started and used as a user does: each row starts `lumivant` on a private X
// server with a fresh home, types and clicks through the window system and judges only what the
// screen shows and the files the program writes (catalog, driver cache, log).
#include "EditorScreen.h"
#include "PhotoFixtures.h"
#include "Pictures.h"
#include "ProgramRun.h"
#include "ScreenWatch.h"
#include "StoredLooks.h"
#include "Waiting.h"

#include "support/TestEnvironment.h"

#include <QProcess>

#include <X11/keysym.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace lumivant::program;
using namespace std::chrono_literals;

namespace {

// Two renders of one state differ by less than this in any block mean (8-bit levels).
constexpr double kSameState = 2.0;
// A change the user sees: a crop, a look, an exposure step.
constexpr double kVisibleChange = 12.0;
// A picture that stayed this long is taken for the state's render: the unprocessed source shown
// while the film runs changes sooner than this even on a loaded machine.
constexpr auto kRest = 5s;

// The program under test: the one built beside the test, or another build's (LUMIVANT_PROGRAM, to
// run the rows against it).
fs::path program() {
    const char* other = std::getenv("LUMIVANT_PROGRAM");
    return other != nullptr && *other != '\0' ? fs::path(other) : fs::path(LUMIVANT_EXECUTABLE);
}

fs::path brandedPreset(const std::string& name) {
    return program().parent_path() / "Contents" / "Resources" / "branded_presets" /
           (name + ".lvpreset");
}

fs::path iccProfile(const std::string& name) {
    return program().parent_path() / "Contents" / "Resources" / "icc" / (name + ".icc");
}

bool lit(const QImage& icon) {
    int brightest = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) brightest = std::max(brightest, qGray(icon.pixel(x, y)));
    }
    return brightest > 130; // a disabled toolbar icon is drawn dark grey (75), an enabled one light
}

// The film-profile installation all warm rows share: made once per test process.
const fs::path& installedAssets() {
    static const fs::path assets = [] {
        UserHome template_;
        template_.root = lumivant::test::makeTempDir("program-assets");
        fs::create_directories(template_.dataHome());
        return template_.installProfiles(program()) ? template_.assets() : fs::path();
    }();
    return assets;
}

std::set<std::string> compiledKernels(const fs::path& driverCache) {
    std::set<std::string> kernels;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(driverCache, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->path().extension() == ".so") kernels.insert(it->path().string());
    }
    return kernels;
}

// The tests' shared driver cache, filled once per test process by a start in an empty folder
// (where nothing but the start-up build needs the device).
bool warmDriverCache(Screen& screen) {
    static const bool warm = [&] {
        UserHome home;
        home.root = lumivant::test::makeTempDir("program-warm-up");
        fs::create_directories(home.root / "empty");
        home.prepare(home.root / "empty");
        ProgramOptions options;
        options.executable = program();
        options.home = home;
        options.driverCache = std::getenv("POCL_CACHE_DIR");
        const auto waiting = [&](ProgramRun& run) {
            for (const TopWindow& window : run.otherWindows()) {
                if (window.title == "Please wait") return true;
            }
            return false;
        };
        ProgramRun run(screen, options);
        if (!run.start() || !run.waitForWindow(kStartDeadline)) return false;
        // A cache that holds the program's kernels already shows no dialog; an empty one shows it
        // within a minute, for as long as the build takes.
        if (compiledKernels(options.driverCache).size() < 20) waitUntil([&] { return waiting(run); }, 60s, 100ms);
        const bool built = waitUntil([&] { return !waiting(run); }, kStartDeadline, 200ms);
        run.close(60s);
        return built;
    }();
    return warm;
}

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
        if (run) run->close(60s);
    }

    // A fresh home in the photo folder; the driver cache empty (cold) or the tests' shared one.
    // The film profiles are installed, as after an earlier "Update now", unless the row is a new
    // user's first start.
    void launch(bool cold, bool profilesInstalled = true) {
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
        run = std::make_unique<ProgramRun>(screen, options);
        ASSERT_TRUE(run->start());
        const std::optional<TopWindow> window = run->waitForWindow(kStartDeadline);
        ASSERT_TRUE(window) << run->outputText();
        x().focus(window->id);
        if (!cold) {
            ASSERT_TRUE(waitUntil([&] { return !anyOtherWindowTitled("Please wait"); }, kStartDeadline))
                << "the wait dialog stays on a warm driver cache";
        }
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

    // The editor's toolbar shows its Close button; the browser's does not.
    bool editorShown() { return distinctColours(at(screen::kCloseButton), 1) > 4; }

    // Opens the cell's image with a double click; answers "Update now" when the program asks.
    void open(int cell) {
        ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(cell))) > 20; }, kPictureDeadline))
            << "the cell shows no picture";
        x().doubleClick(screen::cell(cell));
        ASSERT_TRUE(waitUntil(
            [&] {
                answerProfilesQuestion();
                return editorShown() && !anyOtherWindowTitled("Please wait");
            },
            kStartDeadline))
            << "the editor did not open";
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

    bool histogramShown() { return distinctColours(at(screen::kHistogram), 2) > 12; }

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
        SCOPED_TRACE(step);
        canvas.clear();
        x().typeKey(key, modifiers);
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

    // Crops a quarter off the top left corner with the crop editor's handle, then Return.
    void cropTopLeft(ScreenWatch& canvas) {
        x().click(screen::kCropButton);
        // In crop mode the picture is drawn smaller, inside the frame of the crop editor. The frame
        // is taken once it stays: a handle grabbed off the corner of a frame still being laid out
        // rotates the picture instead of cropping it.
        QRect frame, before;
        ASSERT_TRUE(waitUntil(
            [&] {
                before = std::exchange(frame, pictureBounds(canvas.now(), qRgb(0, 0, 0), 6));
                return !frame.isEmpty() && frame.width() < screen::kCanvas.width() - 40 && frame == before;
            },
            kPictureDeadline, 500ms))
            << "crop mode did not show";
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
        x().typeKey(XK_Return);
    }

    fs::path root, photos, driverCache;
    UserHome user;
    Screen screen{screen::kSize};
    std::unique_ptr<ProgramRun> run;
    bool profilesQuestionAnswered = false;
};

// --- Nothing edited, nothing to undo ----------------------------------------------------------

// Opening an image is no edit, whatever the loader learns from the file (its embedded profile, its
// size): Undo stays off, and Ctrl+Z then Esc leave the editor without asking to save.
TEST_F(ProgramRows, UneditedImagesOfferNoUndoAndCloseWithoutAQuestion) {
    struct Case {
        const char* file;
        const char* profile; // embedded ICC profile, or none
    };
    const std::vector<Case> cases{{"a-plain.jpg", nullptr},
                                  {"b-srgb.jpg", "sRGB Profile"},
                                  {"c-p3.jpg", "Display P3"},
                                  {"d-camera.dng", nullptr}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const fs::path file = photos / cases[i].file;
        if (file.extension() == ".dng") {
            QProcess make;
            make.start(QStringLiteral(LUMIVANT_MAKE_DNG), {QString::fromStdString(file.string()), "3000", "2000"});
            ASSERT_TRUE(make.waitForFinished(120000) && make.exitCode() == 0);
            continue;
        }
        ASSERT_TRUE(writePhotoJpeg(file, 1600, 1067, static_cast<int>(i) + 1));
        if (cases[i].profile != nullptr) {
            ASSERT_TRUE(embedIccProfile(file, iccProfile(cases[i].profile)));
        }
    }
    launch(false);
    ScreenWatch canvas(x(), screen::kCanvas);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].file);
        open(static_cast<int>(i));
        restingCanvas(canvas);
        EXPECT_TRUE(waitUntil([&] { return histogramShown(); }, kPictureDeadline)) << "no histogram";
        EXPECT_FALSE(lit(at(screen::kUndo))) << "Undo is on with nothing edited";
        shot(std::string("open-") + cases[i].file);
        // An undo step that should not be there is applied now, and marks the image modified.
        x().typeKey(XK_z, kCtrl);
        canvas.clear();
        canvas.watchFor(1500ms);
        EXPECT_TRUE(escapeAsksNothing()) << "Esc asked to save an image nobody edited";
        ASSERT_TRUE(waitUntil([&] { return !editorShown(); }, kPictureDeadline));
    }
}

// --- Starting and quitting ----------------------------------------------------------------------

// An empty driver cache (a new driver, a cleaned cache) and a folder holding an edited image: the
// edited cell's render timer asked for the device manager inside the wait dialog's event loop, and
// the start hung for good behind "Please wait". The dialog goes, the edited cell shows its look
// (not the plain picture its unedited twin shows), and the window still closes on request.
TEST_F(ProgramRows, AColdStartIntoAFolderWithAnEditedImageAnswersOnceTheWaitDialogIsGone) {
    ASSERT_TRUE(writePhotoJpeg(photos / "a-edited.jpg", 1600, 1067, 7));
    ASSERT_TRUE(writePhotoJpeg(photos / "b-plain.jpg", 1600, 1067, 7));
    user.prepare(photos);
    ASSERT_FALSE(installedAssets().empty()) << "the profile updater failed";
    fs::copy(installedAssets(), user.assets(), fs::copy_options::recursive);
    const fs::path look = program().parent_path() / "Contents" / "Resources" / "branded_presets" / "cinema-night.lvpreset";
    ASSERT_TRUE(storeLook(user, photos / "a-edited.jpg", look));
    ProgramOptions options;
    options.executable = program();
    options.home = user;
    options.driverCache = root / "driver-cache";
    run = std::make_unique<ProgramRun>(screen, options);
    ASSERT_TRUE(run->start());
    const std::optional<TopWindow> window = run->waitForWindow(kStartDeadline);
    ASSERT_TRUE(window) << run->outputText();
    EXPECT_TRUE(waitForWindowTitled("Please wait", kStartDeadline)) << "an empty driver cache shows the wait dialog";
    ASSERT_TRUE(waitUntil([&] { return !anyOtherWindowTitled("Please wait"); }, 2 * kStartDeadline))
        << "the start hangs behind the wait dialog\n"
        << run->logText();
    EXPECT_TRUE(waitUntil(
        [&] {
            return blockDifference(at(screen::cellThumbnail(0)), at(screen::cellThumbnail(1))) > kVisibleChange;
        },
        kPictureDeadline))
        << "the edited cell does not show its look";
    shot("answered");
    EXPECT_EQ(run->close(60s), std::optional<int>(0)) << run->outputText();
    run.reset();
}

// Quitting right after the editor closed ended in a segmentation fault once in 21 quits, and the
// settings of that run were lost. Twenty quits: each exits with 0 and writes the settings file
// (a marker written over it while the program runs is replaced by its settings).
TEST_F(ProgramRows, QuittingRightAfterTheEditorClosedExitsCleanlyAndSavesTheSettings) {
    ASSERT_TRUE(writePhotoJpeg(photos / "photo.jpg", 1600, 1067, 3));
    for (int quit = 0; quit < 20; ++quit) {
        SCOPED_TRACE(quit);
        user.root = root / ("user-" + std::to_string(quit));
        launch(false);
        ScreenWatch canvas(x(), screen::kCanvas);
        open(0);
        restingCanvas(canvas);
        x().typeKey(XK_Escape);
        ASSERT_TRUE(waitUntil([&] { return !editorShown(); }, kPictureDeadline)) << "the editor did not close";
        const fs::path settings = user.appData() / "settings.json";
        { std::ofstream(settings) << "written by the test"; }
        const std::optional<int> code = run->close(60s);
        EXPECT_EQ(code, std::optional<int>(0)) << run->outputText();
        EXPECT_NE(readFile(settings).find("lumivant preferences"), std::string::npos)
            << "the settings were not saved at the exit";
        run.reset();
        if (HasFailure()) break;
    }
}

// --- Undo and redo show the state they step to --------------------------------------------------

// Crop, undo, redo, undo: after each key the canvas comes to the render of that state and nothing
// older follows; with no look and with branded looks. The picture after redo equals a fresh render
// of the cropped state (the image opened again after closing with the crop).
TEST_F(ProgramRows, CropUndoRedoShowTheStateOfEachKey) {
    const std::vector<std::string> looks{"", "cinema-night", "everyday-400"};
    const auto file = [&](std::size_t i) { return photos / ("look-" + std::to_string(i) + ".jpg"); };
    user.prepare(photos);
    for (std::size_t i = 0; i < looks.size(); ++i) {
        ASSERT_TRUE(writePhotoJpeg(file(i), 1500, 1000, 20 + static_cast<int>(i)));
        if (!looks[i].empty()) {
            ASSERT_TRUE(storeLook(user, file(i), brandedPreset(looks[i]))) << looks[i];
        }
    }
    launch(false);
    ScreenWatch canvas(x(), screen::kCanvas);
    for (std::size_t i = 0; i < looks.size(); ++i) {
        SCOPED_TRACE(looks[i].empty() ? "no look" : looks[i]);
        const int cell = static_cast<int>(i);
        open(cell);
        const QImage opened = restingRender(canvas, file(i), !looks[i].empty());
        cropTopLeft(canvas);
        const QImage cropped = restingRender(canvas, file(i), !looks[i].empty(), true);
        ASSERT_FALSE(cropped.isNull()) << "the crop was not shown";
        shot("cropped-" + std::to_string(i));

        const std::string at = std::to_string(i);
        // A key whose picture never comes ends this look's steps; the editor closes for the next.
        const auto leave = [&] {
            x().typeKey(XK_Return);
            waitUntil([&] { return !editorShown(); }, kPictureDeadline);
        };
        if (!keyShows(canvas, XK_z, kCtrl, opened, "undo-" + at)) {
            leave();
            continue;
        }
        EXPECT_TRUE(waitUntil([&] { return lit(this->at(screen::kRedo)); }, 30s)) << "Redo is off after an undo";
        if (!keyShows(canvas, XK_z, kCtrl | kShift, cropped, "redo-" + at) ||
            !keyShows(canvas, XK_z, kCtrl, opened, "undo-again-" + at) ||
            !keyShows(canvas, XK_z, kCtrl | kShift, cropped, "redo-again-" + at)) {
            leave();
            continue;
        }

        // Return closes with the edit; opening the image again renders the cropped state afresh.
        x().typeKey(XK_Return);
        ASSERT_TRUE(waitUntil([&] { return !editorShown(); }, kPictureDeadline));
        open(cell);
        const QImage fresh = restingRender(canvas, file(i), !looks[i].empty(), true);
        EXPECT_LE(pictureDifference(fresh, cropped), kSameState) << "redo showed another picture than a fresh render";
        EXPECT_TRUE(escapeAsksNothing());
    }
}

// --- The edit clipboard -----------------------------------------------------------------------

// Paste right after Copy in the browser: the copied look reaches another image's cell. The click on
// that cell follows the copy's keys at once, as the window system queues them: the copy takes the
// image selected when it was typed, not the one the click selects.
TEST_F(ProgramRows, PasteRightAfterCopyAppliesTheEdit) {
    user.prepare(photos);
    ASSERT_TRUE(writePhotoJpeg(photos / "p0.jpg", 1500, 1000, 31));
    fs::copy_file(photos / "p0.jpg", photos / "p1.jpg");
    ASSERT_TRUE(storeLook(user, photos / "p0.jpg", brandedPreset("cinema-night")));
    launch(false);
    ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(1))) > 20; }, kPictureDeadline));
    // p0 carries the look, p1 the same pixels unedited.
    ASSERT_TRUE(waitUntil([&] { return pictureDifference(at(screen::cellThumbnail(1)), at(screen::cellThumbnail(0))) >
                                       kVisibleChange; },
                          kPictureDeadline))
        << "the unedited cell shows the look before the paste";
    select(1);
    select(0);
    select(1, [&] { x().typeKey(XK_c, kCtrl | kShift); });
    x().typeKey(XK_v, kCtrl | kShift);
    EXPECT_TRUE(waitUntil([&] { return pictureDifference(at(screen::cellThumbnail(1)), at(screen::cellThumbnail(0))) <=
                                       kSameState; },
                          kPictureDeadline))
        << "the pasted edit did not reach the cell";
    shot("browser-pasted");
}

// The same in the editor: the image changed by a slider after the copy comes back to the copied
// look, and the slider shows the copied value again (it kept the dragged one, which its next move
// wrote back over the paste). The drag starts right after the copy's keys: the copy takes the edit
// as it was when typed, not with the slider's first steps (the old build copied the first step and
// failed each time).
TEST_F(ProgramRows, PasteRightAfterCopyInTheEditorAppliesTheEdit) {
    user.prepare(photos);
    ASSERT_TRUE(writePhotoJpeg(photos / "p0.jpg", 1500, 1000, 31));
    fs::copy_file(photos / "p0.jpg", photos / "p1.jpg");
    ASSERT_TRUE(storeLook(user, photos / "p0.jpg", brandedPreset("cinema-night")));
    launch(false);
    ScreenWatch canvas(x(), screen::kCanvas);

    open(0);
    const QImage look = restingRender(canvas, photos / "p0.jpg", true);
    const QImage exposureAsCopied = at(screen::kExposureRow);
    // A slider move changes the edit and publishes nothing but the edit. Its first step goes to the
    // program in one burst with the copy's keys.
    x().startBurst();
    x().typeKey(XK_c, kCtrl | kShift);
    x().movePointer(screen::kExposureHandle);
    x().pressButton();
    x().movePointer(screen::kExposureHandle + QPoint(5, 0));
    x().endBurst();
    for (int step = 2; step <= 10; ++step) {
        x().movePointer(screen::kExposureHandle + QPoint(5 * step, 0));
        x().sync();
        std::this_thread::sleep_for(30ms);
    }
    x().releaseButton();
    const std::optional<QImage> brighter = canvas.waitForRest(
        [&](const QImage& p) { return showsPicture(p) && pictureDifference(p, look) > kVisibleChange; }, kRest,
        kPictureDeadline);
    ASSERT_TRUE(brighter) << "the slider changed nothing";
    ASSERT_TRUE(at(screen::kExposureRow) != exposureAsCopied) << "the slider does not show its move";
    // The slider's number field keeps the keyboard after the drag (a paste there would paste text):
    // a click beside the canvas takes it away, as a user's would.
    x().click(screen::kHistogramTitle);
    x().typeKey(XK_v, kCtrl | kShift);
    EXPECT_TRUE(canvas.watchUntil([&](const QImage& p) { return pictureDifference(p, look) <= kSameState; },
                                  kPictureDeadline))
        << "Paste right after Copy did not bring the copied edit back";
    // The slider shows the pasted value again, as it stood at the copy.
    EXPECT_TRUE(waitUntil([&] { return at(screen::kExposureRow) == exposureAsCopied; }, kPictureDeadline))
        << "the slider keeps the value from before the paste";
    shot("editor-pasted");
}

// --- Ratings while another program holds the catalog --------------------------------------------

// Another connection holds the catalog's write lock while five images are rated Ctrl+1 … Ctrl+5,
// each key typed right after the click on its cell and right before the click on the next: each
// cell shows its own stars while the lock is kept and after it is released, and the catalog ends
// with every rating. The busy program reads a key and the click after it at once; the key's rating
// must still go to the cell selected when it was typed.
TEST_F(ProgramRows, RatingsGivenWhileTheCatalogIsLockedShowAndAreKept) {
    constexpr int kImages = 5;
    for (int i = 0; i < kImages; ++i) {
        const std::string name = std::string("r") + static_cast<char>('0' + i) + ".jpg";
        ASSERT_TRUE(writePhotoJpeg(photos / name, 900, 600, 40 + i));
    }
    launch(false);
    ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(kImages - 1))) > 20; },
                          kPictureDeadline));
    std::vector<QImage> unrated;
    for (int i = 0; i < kImages; ++i) unrated.push_back(at(screen::cellStars(i)));
    // The program made its catalog at start; the lock is taken as another program would.
    ASSERT_TRUE(waitUntil([&] { return fs::exists(user.catalog()); }, kPictureDeadline));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(user.catalog().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::uint32_t digits[] = {XK_1, XK_2, XK_3, XK_4, XK_5};
    select(0);
    for (int i = 0; i + 1 < kImages; ++i) {
        // Once the cell shows selected: the key, and the click on the next cell in one burst with
        // it, so that the program reads both at once, as a busy one does.
        select(i + 1, [&] { x().typeKey(digits[i], kCtrl); });
    }
    x().typeKey(digits[kImages - 1], kCtrl);
    x().sync();
    const auto starsShown = [&] {
        for (int i = 0; i < kImages; ++i) {
            if (blockDifference(at(screen::cellStars(i)), unrated[i], 2) < 20) return false;
        }
        return true;
    };
    EXPECT_TRUE(waitUntil(starsShown, kPictureDeadline)) << "stars missing while the catalog is locked";
    shot("locked");
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_TRUE(waitUntil(starsShown, kPictureDeadline)) << "stars missing after the lock was released";
    // Every rating reached the catalog once the lock was gone.
    const auto ratings = [&] {
        std::vector<int> found(kImages, -1);
        sqlite3* reader = nullptr;
        if (sqlite3_open_v2(user.catalog().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* query = nullptr;
            sqlite3_prepare_v2(reader, "SELECT filename, rating FROM entries", -1, &query, nullptr);
            while (query != nullptr && sqlite3_step(query) == SQLITE_ROW) {
                const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
                if (name.size() == 6 && name[0] == 'r') found[name[1] - '0'] = sqlite3_column_int(query, 1);
            }
            sqlite3_finalize(query);
        }
        sqlite3_close(reader);
        return found;
    };
    EXPECT_TRUE(waitUntil([&] { return ratings() == std::vector<int>{1, 2, 3, 4, 5}; }, kPictureDeadline))
        << "the catalog lost a rating: " << ::testing::PrintToString(ratings());
}

// --- A new machine: the driver's kernel cache is empty --------------------------------------------

// Starting with an empty kernel cache into a folder that holds an edited image: the wait dialog
// comes and goes, the browser answers (a click selects a cell) and the edited cell shows its look
// beside the same picture unedited.
TEST_F(ProgramRows, ColdStartIntoAnEditedFolderAnswersAndShowsTheLook) {
    user.prepare(photos);
    ASSERT_TRUE(writePhotoJpeg(photos / "e0.jpg", 1200, 800, 51));
    fs::copy_file(photos / "e0.jpg", photos / "e1.jpg");
    ASSERT_TRUE(storeLook(user, photos / "e0.jpg", brandedPreset("cinema-night")));
    launch(true);
    waitForWindowTitled("Please wait", 60s); // it may have come and gone already
    ASSERT_TRUE(waitUntil([&] { return !anyOtherWindowTitled("Please wait"); }, kStartDeadline))
        << "the wait dialog stays";
    const QImage before = at(screen::cellFrame(1));
    x().click(screen::cell(1));
    EXPECT_TRUE(waitUntil([&] { return blockDifference(at(screen::cellFrame(1)), before, 2) > 4; }, kPictureDeadline))
        << "the browser does not answer a click";
    EXPECT_TRUE(waitUntil(
        [&] {
            return distinctColours(at(screen::cellThumbnail(0))) > 20 &&
                   pictureDifference(at(screen::cellThumbnail(0)), at(screen::cellThumbnail(1))) > kVisibleChange;
        },
        kPictureDeadline))
        << "the edited cell does not show its look";
}

// With an empty kernel cache, opening the first JPEG and answering "Update now": every kernel of
// the editor's first picture and its histogram was compiled behind the wait dialog (none is added
// to the driver's cache between the dialog's end and that picture, the presets list's thumbnails
// included); Undo stays off, and Esc, the next key after the question was answered, reaches the
// window and closes the editor without asking.
TEST_F(ProgramRows, ColdFirstOpenCompilesNothingAfterTheWaitDialog) {
    ASSERT_TRUE(writePhotoJpeg(photos / "k0.jpg", 1600, 1067, 61));
    launch(true, false);
    waitForWindowTitled("Please wait", 60s);
    ASSERT_TRUE(waitUntil([&] { return !anyOtherWindowTitled("Please wait"); }, kStartDeadline))
        << "the wait dialog stays";
    const std::set<std::string> behindTheDialog = compiledKernels(driverCache);
    EXPECT_FALSE(behindTheDialog.empty()) << "no kernel compiled behind the dialog";
    ScreenWatch canvas(x(), screen::kCanvas);
    open(0);
    restingCanvas(canvas);
    ASSERT_TRUE(waitUntil([&] { return histogramShown(); }, kPictureDeadline)) << "no histogram";
    EXPECT_TRUE(profilesQuestionAnswered) << "the program did not ask to update its film profiles";
    std::vector<std::string> added;
    for (const std::string& kernel : compiledKernels(driverCache)) {
        if (!behindTheDialog.count(kernel)) added.push_back(fs::path(kernel).filename().string());
    }
    EXPECT_TRUE(added.empty()) << "compiled after the dialog: " << ::testing::PrintToString(added);
    EXPECT_FALSE(lit(at(screen::kUndo))) << "Undo is on with nothing edited";
    EXPECT_TRUE(escapeAsksNothing());
}

// --- A slider drag on a large raw file with a look ------------------------------------------------

// The raw "Exposure" dragged to the right across a 24 MP DNG with a film look: each frame the canvas
// shows is no darker than the one before (no older state comes back), and the frame after the
// release equals a fresh render of the final state (the image opened again).
TEST_F(ProgramRows, SliderDragOnALargeRawShowsNoOlderStateAndEndsRight) {
    user.prepare(photos);
    const fs::path raw = photos / "large.dng";
    QProcess make;
    make.start(QStringLiteral(LUMIVANT_MAKE_DNG), {QString::fromStdString(raw.string()), "6000", "4000"});
    ASSERT_TRUE(make.waitForFinished(300000) && make.exitCode() == 0);
    ASSERT_TRUE(storeLook(user, raw, brandedPreset("cinema-night")));
    launch(false);
    ScreenWatch canvas(x(), screen::kCanvas);
    open(0);
    const QImage opened = restingCanvas(canvas);
    const auto brightness = [](const QImage& p) {
        double sum = 0;
        for (int y = 0; y < p.height(); y += 2) {
            for (int x = 0; x < p.width(); x += 2) sum += qGray(p.pixel(x, y));
        }
        return sum / ((p.height() / 2) * (p.width() / 2));
    };
    canvas.clear();
    x().movePointer(screen::kRawExposureHandle);
    x().pressButton();
    constexpr int kSteps = 60;
    for (int step = 1; step <= kSteps; ++step) {
        x().movePointer(screen::kRawExposureHandle + QPoint(40 * step / kSteps, 0));
        x().sync();
        canvas.watchFor(50ms, 25ms);
    }
    x().releaseButton();
    x().sync();
    const std::optional<QImage> released = canvas.waitForRest(
        [&](const QImage& p) { return showsPicture(p) && pictureDifference(p, opened) > kVisibleChange; }, kRest,
        kPictureDeadline);
    ASSERT_TRUE(released) << "the drag changed nothing";
    double last = brightness(opened);
    for (std::size_t i = 0; i < canvas.frames().size(); ++i) {
        const double now = brightness(canvas.frames()[i].picture);
        EXPECT_GE(now, last - 0.5) << "frame " << i << " shows an older, darker state";
        last = std::max(last, now);
    }
    x().typeKey(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return !editorShown(); }, kPictureDeadline));
    open(0);
    // The reopened image comes to rest on the released picture. Its unprocessed source may rest a
    // few seconds first on a busy machine, so the first resting picture is not yet the render.
    double nearest = 1000.0;
    const std::optional<QImage> fresh = canvas.waitForRest(
        [&](const QImage& p) {
            nearest = std::min(nearest, pictureDifference(p, *released));
            return pictureDifference(p, *released) <= kSameState;
        },
        kRest, kPictureDeadline);
    EXPECT_TRUE(fresh) << "the picture after the release is not the final state's: the reopened image came "
                       << nearest << " levels near it at best";
    EXPECT_TRUE(escapeAsksNothing());
}

} // namespace
