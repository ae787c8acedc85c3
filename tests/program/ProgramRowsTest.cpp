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
#include <set>
#include <thread>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace lumivant::program;
using namespace std::chrono_literals;

namespace {

// Two renders of one state differ by less than this in any block mean (8-bit levels).
constexpr double kSameState = 2.0;
// A change the user sees: a crop, a look, an exposure step.
constexpr double kVisibleChange = 12.0;

// The program under test: the one built beside the test, or another build's (LUMIVANT_PROGRAM, to
// run the rows against it).
fs::path program() {
    const char* other = std::getenv("LUMIVANT_PROGRAM");
    return other != nullptr && *other != '\0' ? fs::path(other) : fs::path(LUMIVANT_EXECUTABLE);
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
        ProgramRun run(screen, options);
        if (!run.start() || !run.waitForWindow(kStartDeadline)) return false;
        const bool built = waitUntil(
            [&] {
                for (const TopWindow& window : run.otherWindows()) {
                    if (window.title == "Please wait") return false;
                }
                return true;
            },
            kStartDeadline, 200ms);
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
    // Warm rows find the film profiles installed, as after an earlier "Update now".
    void launch(bool cold) {
        user.prepare(photos);
        if (!cold) {
            ASSERT_TRUE(warmDriverCache(screen)) << "the shared driver cache could not be filled";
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

    // The canvas once the picture rests: shown, and unchanged for a while.
    QImage restingCanvas(ScreenWatch& canvas) {
        const std::optional<QImage> picture = canvas.waitForRest(
            [&](const QImage& p) {
                answerProfilesQuestion();
                return distinctColours(p) > 50 && !pictureBounds(p).isEmpty();
            },
            2s, kPictureDeadline);
        EXPECT_TRUE(picture) << "no picture came to rest";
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
    // the deadline, and no frame after that differs from it (nothing older comes back).
    void keyShows(ScreenWatch& canvas, std::uint32_t key, unsigned modifiers, const QImage& expected,
                  const std::string& step) {
        SCOPED_TRACE(step);
        canvas.clear();
        x().typeKey(key, modifiers);
        const bool reached = canvas.watchUntil(
            [&](const QImage& p) { return blockDifference(p, expected) <= kSameState; }, kPictureDeadline);
        if (!reached) {
            shot(step + "-never");
            ADD_FAILURE() << "the canvas never showed the state's picture; last difference "
                          << blockDifference(canvas.now(), expected);
            return;
        }
        const std::size_t right = canvas.frames().size() - 1;
        canvas.watchFor(2500ms);
        for (std::size_t i = right; i < canvas.frames().size(); ++i) {
            const double off = blockDifference(canvas.frames()[i].picture, expected);
            EXPECT_LE(off, kSameState) << "a stale or wrong picture followed the right one (frame " << i << ")";
        }
    }

    // Crops a quarter off the top left corner with the crop editor's handle, then Return.
    void cropTopLeft(ScreenWatch& canvas) {
        x().click(screen::kCropButton);
        // In crop mode the picture is drawn smaller, inside the frame of the crop editor.
        QRect frame;
        ASSERT_TRUE(waitUntil(
            [&] {
                frame = pictureBounds(canvas.now(), qRgb(0, 0, 0), 6);
                return !frame.isEmpty() && frame.width() < screen::kCanvas.width() - 40;
            },
            kPictureDeadline))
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

} // namespace
