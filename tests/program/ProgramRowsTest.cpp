// The real program, started and used as a user does: each row starts `lumivant` on a private X
// server with a fresh home, types and clicks through the window system and judges only what the
// screen shows and the files the program writes (catalog, driver cache, log).
#include "ProgramRows.h"

#include "catalog/KeptCatalogWrites.h"
#include "session/DevicePreparation.h"
#include "state/EditSettings.h"
#include "state/State.h"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumivant::program;
using namespace lumivant::program::rows;

namespace {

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
            ASSERT_TRUE(writeCameraDng(file, 3000, 2000));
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

// Two unedited images opened together. Leaving an image saves its pending undo record, so a record
// made by opening it (the crop tool filling in the image's own proportions once it is decoded) would
// light Undo when the image is current again. Switched to the second and back: Undo stays off on
// each, and Ctrl+Z then Esc leave the editor without asking to save.
TEST_F(ProgramRows, UneditedImagesOfferNoUndoAfterASwitchOfImages) {
    ASSERT_TRUE(writePhotoJpeg(photos / "s0.jpg", 1500, 1000, 81));
    ASSERT_TRUE(writePhotoJpeg(photos / "s1.jpg", 1500, 1000, 82));
    launch(false);
    ScreenWatch canvas(x(), screen::kCanvas);
    openAll();
    QImage shown = restingCanvas(canvas);
    for (const int image : {1, 0}) {
        SCOPED_TRACE(image);
        x().click(screen::filmstripCell(image));
        // The other image's picture, at rest: its decode (and the crop tool's proportions) is done.
        const std::optional<QImage> other = canvas.waitForRest(
            [&](const QImage& p) { return showsPicture(p) && pictureDifference(p, shown) > kVisibleChange; }, kRest,
            kPictureDeadline);
        ASSERT_TRUE(other) << "the switch of images did not show the other image";
        shown = *other;
        EXPECT_TRUE(waitUntil([&] { return histogramShown(); }, kPictureDeadline)) << "no histogram";
        EXPECT_FALSE(lit(at(screen::kUndo))) << "Undo is on for an image nobody edited";
    }
    shot("switched-back");
    x().typeKey(XK_z, kCtrl);
    canvas.watchFor(1500ms);
    EXPECT_TRUE(escapeAsksNothing()) << "Esc asked to save an image nobody edited";
}

// --- Memory --------------------------------------------------------------------------------------

// Stepping through a folder of large images faster than they decode, in a memory group that holds
// one of them at a time beside the program: the documents left keep their memory until their
// decodes end, and each next image waits for it instead of being refused ("Not enough memory for
// this image", or a 64 x 48 image "too large to decode" while the large ones hold the decode
// budget). The last image, a small one, shows; nothing was refused; the program lived within the
// group.
TEST_F(ProgramRows, SteppingThroughLargeImagesRefusesNoneAndStaysWithinTheMemoryGroup) {
    constexpr std::uint64_t kLimit = 2560ull << 20;
    const lumivant::test::MemoryGroup group(kLimit);
    if (!group.made()) GTEST_SKIP() << "no memory group can be made here";
    for (const int seed : {1, 2, 3}) {
        ASSERT_TRUE(writePhotoJpeg(photos / ("large-" + std::to_string(seed) + ".jpg"), 7000, 5000, seed));
    }
    ASSERT_TRUE(writePhotoJpeg(photos / "small.jpg", 64, 48, 4));
    launch(false, true, &group);
    ScreenWatch canvas(x(), screen::kCanvas);
    openAll();
    // On to the small one, each image left as soon as the status line names it (its decode under
    // way).
    for (int step = 0; step < 3; ++step) {
        const QImage named = at(screen::kStatusLine);
        x().typeKey(XK_Right);
        ASSERT_TRUE(waitUntil([&] { return at(screen::kStatusLine) != named; }, kPictureDeadline))
            << "step " << step << " made no other image current";
    }
    // The small image's picture: 4:3, where the large ones' are 7:5.
    const std::optional<QImage> small = canvas.waitForRest(
        [&](const QImage& p) {
            const QRect bounds = pictureBounds(p);
            return showsPicture(p) &&
                   std::abs(static_cast<double>(bounds.width()) / bounds.height() - 4.0 / 3.0) < 0.03;
        },
        kRest, 120s);
    EXPECT_TRUE(small) << "the small image did not show";
    EXPECT_TRUE(run->running()) << run->fate(lumivant::test::outputDir("program-rows"));
    const std::string log = readFile(user.log());
    for (const char* refusal : {"Image refused", "too large to decode", "Not enough memory"}) {
        const std::size_t at = log.find(refusal);
        EXPECT_EQ(at, std::string::npos) << log.substr(at == std::string::npos ? 0 : at, 400);
    }
    EXPECT_LE(group.peak(), kLimit);
    std::cout << "the memory group's peak: " << group.peak() / 1'000'000 << " MB of " << kLimit / 1'000'000 << " MB"
              << std::endl;
}

// In 768 MiB three of their decodes at once pass the limit: most are refused, none kills.
TEST_F(ProgramRows, ADozenLargeRawsAreBrowsedAndSteppedThroughInASmallMemoryGroup) {
    browseAndStepThroughADozenLargeRaws(768ull << 20);
}

// In 1536 MiB the editor takes them one at a time, its decodes beside the grid's and the last image's.
TEST_F(ProgramRows, ADozenLargeRawsAreBrowsedAndSteppedThroughInAMemoryGroupThatHoldsOne) {
    browseAndStepThroughADozenLargeRaws(1536ull << 20);
}

// --- Starting and quitting ----------------------------------------------------------------------

// A row of the folder tree drawn selected: a line of its highlight across most of the tree's width.
bool showsSelectedRow(const QImage& tree) {
    for (int y = 0; y < tree.height(); ++y) {
        int highlighted = 0;
        for (int x = 0; x < tree.width(); ++x) highlighted += tree.pixel(x, y) == qRgb(55, 55, 55);
        if (highlighted > tree.width() / 2) return true;
    }
    return false;
}

// A warm start into a folder holding an edited image: its thumbnail, rendered on a lowered worker,
// may be the first to use the GPU's memory. Every service of the program still starts, the pool's
// idle release among them: a service asked for by a lowered worker would be refused for good.
TEST_F(ProgramRows, AWarmStartIntoAnEditedFolderStartsEveryService) {
    ASSERT_TRUE(writePhotoJpeg(photos / "a-edited.jpg", 1600, 1067, 7));
    ASSERT_TRUE(writePhotoJpeg(photos / "b-plain.jpg", 1600, 1067, 7));
    const fs::path look = program().parent_path() / "Contents" / "Resources" / "branded_presets" / "cinema-night.lvpreset";
    ASSERT_TRUE(storeLook(user, photos / "a-edited.jpg", look));
    launch(false);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(waitUntil(
        [&] {
            return blockDifference(at(screen::cellThumbnail(0)), at(screen::cellThumbnail(1))) > kVisibleChange;
        },
        kPictureDeadline))
        << "the edited cell does not show its look";
    EXPECT_EQ(run->logText().find("not started: asked for by a lowered worker"), std::string::npos) << run->logText();
}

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

// A quit right after the editor of an image named on the command line closed, while the device is
// still being prepared (an empty driver cache: the program's build and the first renders' kernels
// take many seconds), took 13 s, and a job thread had made the device manager and written the
// settings. The program leaves within the quit's deadline, with no round of "Waiting at exit", and
// the settings file it wrote holds its settings with the device it chose.
TEST_F(ProgramRows, AQuitWithAnImageOpenWhileTheDeviceIsPreparedLeavesAtOnceWithTheSettingsSaved) {
    ASSERT_TRUE(writePhotoJpeg(photos / "q0.jpg", 1600, 1067, 71));
    user.prepare(photos);
    ProgramOptions options = withProfilesInstalled(root / "driver-cache");
    options.arguments = {(photos / "q0.jpg").string()};
    run = std::make_unique<ProgramRun>(screen, options);
    ASSERT_TRUE(run->start());
    ASSERT_TRUE(run->waitForWindow(kStartDeadline)) << run->outputText();
    ASSERT_TRUE(waitUntil([&] { return editorShown(); }, kStartDeadline)) << "the image did not open";
    // In the editor the window's close leaves the editor; the next one quits.
    x().requestClose(run->mainWindowId());
    ASSERT_TRUE(waitUntil([&] { return !editorShown(); }, kPictureDeadline)) << "the editor did not close";
    ASSERT_EQ(run->logText().find("GPU kernels compiled"), std::string::npos) << "the device was prepared before the quit";
    const fs::path settings = user.appData() / "settings.json";
    { std::ofstream(settings) << "written by the test"; }
    const auto asked = std::chrono::steady_clock::now();
    const std::optional<int> code = run->close(60s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    ASSERT_EQ(code, std::optional<int>(0)) << run->logText();
    EXPECT_LT(took, kQuitDeadline) << run->logText();
    const std::string log = run->logText();
    EXPECT_EQ(log.find("Waiting at exit"), std::string::npos) << log;
    // Each line names its thread: the settings are written, and the device manager made (its first
    // check of the caches logged), on the GUI thread, which made the application object.
    const std::size_t constructing = log.find("INFO [App] Lumivant app constructing");
    ASSERT_NE(constructing, std::string::npos) << log;
    const std::size_t open = log.rfind('{', constructing);
    const std::string guiThread = log.substr(open, log.find('}', open) + 2 - open);
    std::istringstream lines(log.substr(constructing)); // before it: the test's own seeding of the settings
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Saving settings") != std::string::npos ||
            line.find("Compiling the first renders' GPU kernels for") != std::string::npos ||
            line.find("Building GPU program for") != std::string::npos) {
            EXPECT_NE(line.find(guiThread), std::string::npos) << "off the GUI thread: " << line;
        }
    }
    const std::string written = readFile(settings);
    EXPECT_NE(written.find("lumivant preferences"), std::string::npos) << "the settings were not saved at the exit";
    EXPECT_EQ(written.find("\"device id\": \"\""), std::string::npos) << "no device saved:\n" << written;
    run.reset();
}

// A close request the window system handed the "Please wait" window (its close button, or a request
// sent to whichever of the program's windows) was taken by that window alone: it went, the first
// start went on, and the quit was lost (4 of 33 requests sent during first starts). It is the
// program's close request: in the browser the program quits within the quit's deadline, in the
// editor the editor closes first and the wait window stays. The first start is held at the wait
// window: the kernel compilers are stand-ins that never build and end with the program's input.
TEST_F(ProgramRows, ACloseRequestOfTheWaitWindowIsTheProgramsOwn) {
    ASSERT_TRUE(writePhotoJpeg(photos / "w0.jpg", 1600, 1067, 17));
    const fs::path compiler = root / "held-kernel-compiler";
    { std::ofstream(compiler) << "#!/bin/sh\nexec cat > /dev/null\n"; }
    fs::permissions(compiler, fs::perms::owner_all);
    for (const bool inEditor : {false, true}) {
        SCOPED_TRACE(inEditor ? "in the editor" : "in the browser");
        user.root = root / (inEditor ? "user-editor" : "user-browser");
        user.prepare(photos);
        ProgramOptions options = withProfilesInstalled(user.root / "driver-cache");
        options.environment = {{"LUMIVANT_KERNEL_COMPILER", compiler.string()}};
        if (inEditor) options.arguments = {(photos / "w0.jpg").string()};
        run = std::make_unique<ProgramRun>(screen, options);
        ASSERT_TRUE(run->start());
        ASSERT_TRUE(run->waitForWindow(kStartDeadline)) << run->outputText();
        if (inEditor) {
            ASSERT_TRUE(waitUntil([&] { return editorShown(); }, kStartDeadline)) << "the image did not open";
        }
        const std::optional<TopWindow> waitWindow = waitForWindowTitled("Please wait", kStartDeadline);
        ASSERT_TRUE(waitWindow) << "no wait window on an empty driver cache";
        if (inEditor) {
            x().requestClose(waitWindow->id);
            ASSERT_TRUE(waitUntil([&] { return !editorShown(); }, kPictureDeadline))
                << "the wait window's close request did not close the editor";
            EXPECT_TRUE(anyOtherWindowTitled("Please wait")) << "the wait window went before the work it waits for";
        }
        const auto asked = std::chrono::steady_clock::now();
        x().requestClose(waitWindow->id);
        const std::optional<int> code = run->waitForExit(kPictureDeadline);
        const auto took = std::chrono::steady_clock::now() - asked;
        ASSERT_EQ(code, std::optional<int>(0)) << "the wait window's close request was lost; " << windowsShown()
                                               << "\n" << run->logText();
        EXPECT_LT(took, kQuitDeadline) << run->logText();
        EXPECT_NE(run->logText().find("[Window] Close"), std::string::npos) << run->logText();
        run.reset();
    }
}

// The folder tree after a restart: the program quits in a folder deep below the root and starts
// again into it, twelve times. Each start shows the folder's row selected in the tree, not the
// tree's top ("/"), which 1 to 3 of 20 busy starts showed (the selection came before Qt had shown
// the new rows). That order is driven every run in the folder tree's own test; this row sees the
// same from outside, as often as the machine's timing gives it.
TEST_F(ProgramRows, EveryStartShowsTheCurrentFolderSelectedInTheTree) {
    const fs::path current = photos / "Holiday" / "Day 2";
    for (const char* folder : {"Day 1", "Day 2", "Day 3"}) fs::create_directories(photos / "Holiday" / folder);
    ASSERT_TRUE(writePhotoJpeg(current / "p.jpg", 800, 533, 5));
    user.prepare(current);
    ASSERT_TRUE(warmDriverCache(screen)) << "the shared driver cache could not be filled";
    ASSERT_FALSE(installedAssets().empty()) << "the profile updater failed";
    fs::copy(installedAssets(), user.assets(), fs::copy_options::recursive);
    ProgramOptions options;
    options.executable = program();
    options.home = user;
    options.driverCache = std::getenv("POCL_CACHE_DIR");
    for (int start = 0; start < 12; ++start) {
        SCOPED_TRACE(start);
        run = std::make_unique<ProgramRun>(screen, options);
        ASSERT_TRUE(run->start());
        const std::optional<TopWindow> window = run->waitForWindow(kStartDeadline);
        ASSERT_TRUE(window) << run->outputText();
        x().focus(window->id);
        // The tree at rest (unchanged for a while) shows the selected row.
        QImage before;
        const bool shown = waitUntil(
            [&] {
                const QImage now = at(screen::kFolderTree);
                const bool resting = now == before;
                before = now;
                return resting && showsSelectedRow(now);
            },
            60s, 1500ms);
        if (!shown) shot("start-" + std::to_string(start));
        EXPECT_TRUE(shown) << "the tree does not show the current folder's row";
        // The settings the program writes at its exit bring the next start back to the folder.
        EXPECT_EQ(run->close(60s), std::optional<int>(0)) << run->outputText();
        run.reset();
    }
}

// Looks clicked while an image opens in the editor (its decode and first film run still under way),
// image after image, a raw one among them: the program lives through every try. Once in 22 such
// tries on a loaded machine it ended with a segmentation fault. LUMIVANT_OPEN_LOOK_TRIES runs more
// tries; LUMIVANT_PROGRAM runs them against another build (one with AddressSanitizer); a core
// limit raised in the shell that runs the test (ulimit -c) leaves a crash's core in the row's home.
TEST_F(ProgramRows, LooksClickedWhileAnImageOpensLeaveTheProgramRunning) {
    const std::vector<fs::path> files{photos / "o0.jpg", photos / "o1.jpg", photos / "r.dng"};
    ASSERT_TRUE(writePhotoJpeg(files[0], 2400, 1600, 40));
    ASSERT_TRUE(writePhotoJpeg(files[1], 2400, 1600, 41));
    ASSERT_TRUE(writeCameraDng(files[2], 3000, 2000));
    launch(false);
    const char* triesText = std::getenv("LUMIVANT_OPEN_LOOK_TRIES");
    const int tries = triesText != nullptr ? std::max(1, std::atoi(triesText)) : 6;
    for (int attempt = 0; attempt < tries; ++attempt) {
        SCOPED_TRACE(attempt);
        const int cell = attempt % static_cast<int>(files.size());
        ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(cell))) > 20; }, kPictureDeadline))
            << "the cell shows no picture";
        x().doubleClick(screen::cell(cell));
        ASSERT_TRUE(waitUntil([&] { return editorShown() || !run->running(); }, kStartDeadline));
        ASSERT_TRUE(run->running()) << run->outputText();
        // At once, a few looks in a row, a little apart.
        x().click(screen::kPresetsTab);
        for (int click = 0; click < 4; ++click) {
            x().click(screen::presetCell((attempt + click) % 6));
            x().sync();
            std::this_thread::sleep_for(std::chrono::milliseconds(40 * ((attempt + click) % 4)));
        }
        std::this_thread::sleep_for(1500ms);
        ASSERT_TRUE(run->running()) << run->outputText();
        x().typeKey(XK_Return); // closes the editor with the look
        ASSERT_TRUE(waitUntil([&] { return !editorShown() || !run->running(); }, kPictureDeadline));
        ASSERT_TRUE(run->running()) << run->outputText();
    }
}

// A FIFO where the log file should be held the start for good in the FIFO's open. The program
// starts all the same, says on the standard error why it does not log to the file, logs there,
// and leaves the FIFO as it found it.
TEST_F(ProgramRows, AFifoInThePlaceOfTheLogFileHoldsNoStart) {
    user.prepare(photos);
    fs::create_directories(user.log().parent_path());
    fs::remove(user.log()); // this process's own lines may have gone there while it prepared the home
    ASSERT_EQ(::mkfifo(user.log().c_str(), 0600), 0);
    launch(false);
    EXPECT_TRUE(waitUntil(
        [&] {
            return run->outputText().find("Failed to open log file " + user.log().string() +
                                          ": it is not a regular file; the log goes to the standard error") !=
                   std::string::npos;
        },
        kPictureDeadline))
        << run->outputText();
    EXPECT_NE(run->outputText().find(" INFO [App] Lumivant app constructing "), std::string::npos);
    EXPECT_TRUE(fs::is_fifo(user.log()));
    EXPECT_EQ(run->close(60s), std::optional<int>(0)) << run->outputText();
    run.reset();
}

// A damaged catalog was told at every start and the ratings typed meanwhile were lost. It is set
// aside whole under a dated name beside the fresh catalog, the log names it, the user is told until
// the notice is closed, the ratings typed after are kept in the fresh one and the program quits as
// usual; the next start sets nothing more aside.
TEST_F(ProgramRows, ADamagedCatalogIsSetAsideAndTheRatingsTypedAfterAreKept) {
    constexpr int kImages = 3;
    for (int i = 0; i < kImages; ++i) {
        const std::string name = std::string("d") + static_cast<char>('0' + i) + ".jpg";
        ASSERT_TRUE(writePhotoJpeg(photos / name, 900, 600, 60 + i));
    }
    fs::create_directories(user.catalog().parent_path());
    std::string damaged(64 * 1024, '\0');
    for (std::size_t i = 0; i < damaged.size(); ++i) damaged[i] = static_cast<char>((i * 7919u) >> 3);
    { std::ofstream(user.catalog(), std::ios::binary) << damaged; }
    const auto setAside = [&] {
        std::vector<fs::path> found;
        for (const auto& file : fs::directory_iterator(user.catalog().parent_path())) {
            const std::string name = file.path().filename().string();
            if (name.starts_with("catalog.db.damaged-") && !name.ends_with("-wal") && !name.ends_with("-shm")) {
                found.push_back(file.path());
            }
        }
        return found;
    };
    launch(false);
    ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(kImages - 1))) > 20; },
                          kPictureDeadline));
    ASSERT_TRUE(waitUntil([&] { return setAside().size() == 1; }, kPictureDeadline)) << "nothing set aside";
    const fs::path aside = setAside().front();
    EXPECT_EQ(readFile(aside), damaged) << "the damaged catalog is kept as it was";
    EXPECT_TRUE(waitUntil([&] { return run->logText().find("Damaged catalog set aside:") != std::string::npos; },
                          kPictureDeadline))
        << run->logText();
    EXPECT_NE(run->logText().find(aside.string()), std::string::npos) << run->logText();
    // The notice naming both files stays until it is closed (it may come while the user looks
    // elsewhere, and nothing says it again): seconds after it came it is there, and the close
    // button in its top right corner takes it away.
    std::optional<QRect> notice;
    ASSERT_TRUE(waitUntil([&] { return (notice = wideNotificationTop()).has_value(); }, kPictureDeadline))
        << "no notice told of the catalog set aside";
    std::this_thread::sleep_for(6s);
    notice = wideNotificationTop();
    ASSERT_TRUE(notice) << "the notice of the catalog set aside went before it was closed";
    x().click(QPoint(notice->right() - 8, notice->top() + 18));
    EXPECT_TRUE(waitUntil([&] { return !wideNotificationTop(); }, kPictureDeadline)) << "its close button left it";
    const std::uint32_t digits[] = {XK_3, XK_4, XK_5};
    for (int i = 0; i < kImages; ++i) {
        select(i);
        x().typeKey(digits[i], kCtrl);
    }
    x().sync();
    const auto ratings = [&] { return storedRatings(user.catalog(), 'd', kImages); };
    EXPECT_TRUE(waitUntil([&] { return ratings() == std::vector<int>{3, 4, 5}; }, kPictureDeadline))
        << "the fresh catalog lost a rating: " << ::testing::PrintToString(ratings());
    EXPECT_EQ(run->close(60s), std::optional<int>(0)) << run->outputText();
    run.reset();
    EXPECT_EQ(ratings(), (std::vector<int>{3, 4, 5})) << "kept after the exit";

    launch(false, false); // the profiles are installed in the home already
    ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(kImages - 1))) > 20; },
                          kPictureDeadline));
    EXPECT_EQ(run->close(60s), std::optional<int>(0)) << run->outputText();
    run.reset();
    EXPECT_EQ(setAside().size(), 1u);
    EXPECT_EQ(ratings(), (std::vector<int>{3, 4, 5}));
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

// Undo and redo across a crop of a 24 MP raw file with a look. The first Ctrl+Z comes as soon as
// the crop shows, while its film runs still hold the device; then redo, undo and redo again. After
// each key the canvas comes to that state's picture and nothing older follows it; the picture after
// the last redo equals a fresh render of the cropped state (the image opened again). The time from
// each key to its picture is recorded as a property of the row.
TEST_F(ProgramRows, UndoAndRedoAcrossACropOfALargeRawShowTheStateOfEachKey) {
    user.prepare(photos);
    const fs::path raw = photos / "large.dng";
    ASSERT_TRUE(writeCameraDng(raw, 6000, 4000));
    ASSERT_TRUE(writeCameraDng(photos / "plain.dng", 6000, 4000));
    ASSERT_TRUE(storeLook(user, raw, brandedPreset("cinema-night")));
    launch(false);
    ScreenWatch canvas(x(), screen::kCanvas);
    const std::optional<QImage> opened = restingLookBesidePlain(canvas, 1, 0, kVisibleChange);
    ASSERT_TRUE(opened);
    // The crop keeps the image's proportions: once crop mode is left its picture fills the canvas's
    // width again.
    const auto cropShown = [&](const QImage& p) {
        return showsPicture(p) && pictureBounds(p, qRgb(0, 0, 0), 6).width() >= screen::kCanvas.width() - 40 &&
               pictureDifference(p, *opened) > kVisibleChange;
    };
    const auto typeAndWatch = [&](unsigned modifiers, const QImage& shows, const std::string& step) {
        canvas.clear();
        const auto typed = std::chrono::steady_clock::now();
        x().typeKey(XK_z, modifiers);
        if (!comesTo(canvas, shows, step)) return false;
        for (const Frame& frame : canvas.frames()) {
            if (pictureDifference(frame.picture, shows) > kSameState) continue;
            RecordProperty(step + "_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                              frame.at - typed)
                                                              .count()));
            break;
        }
        return true;
    };
    cropTopLeft(canvas, {}, screen::kRawCropButton);
    canvas.clear();
    ASSERT_TRUE(canvas.watchUntil(cropShown, kPictureDeadline, 30ms)) << "the crop was not shown";
    ASSERT_TRUE(typeAndWatch(kCtrl, *opened, "undo"));
    ASSERT_TRUE(waitUntil([&] { return lit(at(screen::kRedo)); }, 30s)) << "Redo is off after the undo";
    canvas.clear();
    x().typeKey(XK_z, kCtrl | kShift);
    const std::optional<QImage> cropped = canvas.waitForRest(cropShown, kRest, kPictureDeadline);
    ASSERT_TRUE(cropped) << "Redo did not bring the crop back";
    shot("cropped");
    ASSERT_TRUE(typeAndWatch(kCtrl, *opened, "undo-again"));
    ASSERT_TRUE(typeAndWatch(kCtrl | kShift, *cropped, "redo-again"));

    reopenedRestsOn(canvas, *cropped, "the redo showed another picture than a fresh render");
    EXPECT_TRUE(escapeAsksNothing());
}

// --- Crop mode entered and left ---------------------------------------------------------------

// Crop mode entered and left without touching the crop, by each way out in turn: Return, Escape
// and the crop tool's button. The view drops its pictures on entering and on leaving, and an
// unchanged crop prepares no new image: the canvas stayed empty until another image was opened.
// After each way out the canvas comes back to the image's render, and nothing else follows; the
// image is left with nothing to save.
TEST_F(ProgramRows, CropModeLeftUnchangedShowsThePictureAgainByEachWayOut) {
    const fs::path file = photos / "c0.jpg";
    user.prepare(photos);
    ASSERT_TRUE(writePhotoJpeg(file, 1500, 1000, 41));
    ASSERT_TRUE(storeLook(user, file, brandedPreset("cinema-night")));
    launch(false);
    ScreenWatch canvas(x(), screen::kCanvas);
    open(0);
    const QImage opened = restingRender(canvas, file, true);
    ASSERT_FALSE(opened.isNull());
    const struct {
        const char* name;
        std::function<void()> leave;
    } ways[] = {
        {"Return", [&] { x().typeKey(XK_Return); }},
        {"Escape", [&] { x().typeKey(XK_Escape); }},
        {"crop button", [&] { x().click(screen::kCropButton); }},
    };
    for (const auto& way : ways) {
        ASSERT_FALSE(enterCropMode(canvas).isEmpty()) << "crop mode did not show before " << way.name;
        canvas.clear();
        way.leave();
        comesTo(canvas, opened, std::string("left by ") + way.name);
        EXPECT_TRUE(editorShown()) << way.name << " left the editor";
    }
    // Nothing was changed: Escape closes the editor without asking to save an edit.
    x().typeKey(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return !editorShown() || !run->otherWindows().empty(); }, kPictureDeadline));
    EXPECT_TRUE(run->otherWindows().empty()) << "asked to save the unchanged crop";
    EXPECT_TRUE(waitUntil([&] { return !editorShown(); }, kPictureDeadline)) << "the editor did not close";
}

// --- The crop tool's proportion fields and crop mode across images ---------------------------------

// An image's stored edit with a crop: no look, the proportions and the rectangle given.
EditSettings storedCrop(float proportionX, float proportionY, bool enabled = false, CropParams rect = {}) {
    EditSettings edit;
    edit.state = lumivant::State::defaults();
    edit.crop.enabled = enabled;
    edit.crop.proportion_x = proportionX;
    edit.crop.proportion_y = proportionY;
    edit.crop.crop = rect;
    return edit;
}

// A crop drawn freely, a 4:1 strip across the 3:2 image, stored with no proportion chosen. Crop
// mode entered and left three times by the crop tool's button without a touch: the canvas comes
// back to the strip each time, the crop tool shows the same ratio and proportions, Undo stays off
// and Esc leaves without asking to save. The crop tool gave the strip the image's proportions and
// crop mode fitted it to them: the canvas showed a 3:2 piece of the strip, and Undo came on.
TEST_F(ProgramRows, AFreeformStripKeepsItsShapeWhenCropModeIsEnteredAndLeft) {
    const fs::path file = photos / "f0.jpg";
    user.prepare(photos);
    ASSERT_TRUE(writePhotoJpeg(file, 1500, 1000, 71));
    ASSERT_TRUE(storeEdit(user, file, storedCrop(0, 0, true, {0, 0.3, 1, 0.375})));
    launch(false);
    ScreenWatch canvas(x(), screen::kCanvas);
    open(0);
    const QImage strip = restingCanvas(canvas);
    ASSERT_FALSE(strip.isNull());
    const QRect bounds = pictureBounds(strip);
    ASSERT_NEAR(static_cast<double>(bounds.width()) / bounds.height(), 4.0, 0.3) << "the strip is not shown";
    const QImage proportions = at(screen::kCropProportions);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_FALSE(enterCropMode(canvas).isEmpty()) << "crop mode did not show";
        canvas.clear();
        x().click(screen::kCropButton);
        ASSERT_TRUE(comesTo(canvas, strip, "left-" + std::to_string(round)));
        EXPECT_FALSE(lit(at(screen::kUndo))) << "Undo is on with nothing edited";
        EXPECT_EQ(at(screen::kCropProportions), proportions) << "the crop tool shows another ratio";
    }
    EXPECT_TRUE(escapeAsksNothing()) << "Esc asked to save the unchanged crop";
}

// The crop tool's proportion fields show the stored proportions with two decimals at most (a stored
// 1.4142 x 1 as "1.41" and "1", 1.5 x 1 as "1.50" and "1"), and nothing while the image's size is
// unknown (a file that does not decode). Each field left by Return as it shows, typed over with the
// number it shows ("1.5" over "1.50") or emptied changes nothing: crop mode stays off, the canvas
// stays, Undo stays off and Esc leaves without asking to save. Return on the rounded field stored
// 1.41, switched the crop on and opened crop mode; on an empty field it opened crop mode; "1.5"
// typed opened crop mode and asked to save at the close, and so did an emptied field's crop mode.
struct LeftFields {
    const char* name;
    bool decodes;       // the canvas shows a picture; the file that does not decode leaves it empty
    float storedX;      // the stored proportions are storedX x 1
    const char* typedX; // typed over the x and the y field; none: each left as it shows
    const char* typedY;
    friend void PrintTo(const LeftFields& c, std::ostream* os) { *os << c.name; }
};

class ProportionFieldRows : public ProgramRows, public ::testing::WithParamInterface<LeftFields> {};

TEST_P(ProportionFieldRows, FieldsLeftAsTheyShowChangeNothing) {
    const LeftFields& c = GetParam();
    user.prepare(photos);
    const fs::path file = photos / "p0.jpg";
    if (c.decodes) {
        ASSERT_TRUE(writePhotoJpeg(file, 1500, 1000, 51));
        ASSERT_TRUE(storeEdit(user, file, storedCrop(c.storedX, 1)));
    } else {
        std::ofstream(file) << std::string(4096, 'x');
    }
    launch(false);
    ScreenWatch canvas(x(), screen::kCanvas);
    // The browser's grid is drawn: its cell shows the picture, or that it could not be read.
    ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(0))) > 1; }, kPictureDeadline))
        << "the browser shows no cell";
    x().doubleClick(screen::cell(0));
    ASSERT_TRUE(editorComes()) << "the editor did not open; " << windowsShown();
    const std::optional<QImage> opened = canvas.waitForRest(
        [&](const QImage& p) { return !c.decodes || showsPicture(p); }, kRest, kPictureDeadline);
    ASSERT_TRUE(opened) << "the canvas came to no rest";
    const QImage cropButton = at(screen::kCropButtonFace);
    shot("opened");
    // Each field's text taken away key by key, the new one typed.
    const auto typeOver = [&](const char* text) {
        x().typeKey(XK_End);
        for (int i = 0; i < 8; ++i) x().typeKey(XK_BackSpace);
        for (const char* k = text; *k != '\0'; ++k) x().typeKey(*k == '.' ? XK_period : XK_0 + (*k - '0'));
    };
    for (const auto& [field, typed] : {std::pair{screen::kProportionX, c.typedX}, std::pair{screen::kProportionY, c.typedY}}) {
        x().click(field);
        if (typed != nullptr) typeOver(typed);
        x().typeKey(XK_Return);
    }
    canvas.clear();
    canvas.watchFor(2500ms);
    shot("returned");
    double farthest = 0.0;
    for (const Frame& frame : canvas.frames()) farthest = std::max(farthest, pictureDifference(frame.picture, *opened));
    EXPECT_LE(farthest, kSameState) << "the canvas changed: crop mode opened";
    EXPECT_EQ(at(screen::kCropButtonFace), cropButton) << "the crop button shows crop mode";
    EXPECT_FALSE(lit(at(screen::kUndo))) << "Undo is on with nothing edited";
    EXPECT_TRUE(escapeAsksNothing()) << "Esc asked to save an image nobody edited";
}

INSTANTIATE_TEST_SUITE_P(RoundedOrEmpty, ProportionFieldRows,
                         ::testing::Values(LeftFields{"rounded", true, 1.4142f, nullptr, nullptr},
                                           LeftFields{"empty", false, 0, nullptr, nullptr},
                                           LeftFields{"shownNumberRetyped", true, 1.5f, "1.5", "1"},
                                           LeftFields{"emptied", true, 1.5f, "", ""}),
                         [](const ::testing::TestParamInfo<LeftFields>& info) { return info.param.name; });

// Proportions typed outside crop mode, as a user types them: "1" and "6" into the x field change
// nothing on the canvas while they are typed (crop mode stays off); Tab takes the typing to the y
// field, where "9" and Return store 16:9, and the crop then shows 16:9. Each keystroke cropped ("16"
// gave a strip a few pixels wide), and Tab did not reach the y field.
TEST_F(ProgramRows, ProportionsTypedOutsideCropModeAreTakenWhenTheFieldIsLeft) {
    user.prepare(photos);
    const fs::path file = photos / "t0.jpg";
    ASSERT_TRUE(writePhotoJpeg(file, 1500, 1000, 53));
    launch(false);
    ScreenWatch canvas(x(), screen::kCanvas);
    open(0);
    const QImage opened = restingCanvas(canvas);
    ASSERT_FALSE(opened.isNull());
    // The tool shows the image's own proportions once it knows its size.
    canvas.watchFor(1s);
    const QImage cropButton = at(screen::kCropButtonFace);
    x().click(screen::kProportionX);
    x().typeKey(XK_End);
    for (int i = 0; i < 8; ++i) x().typeKey(XK_BackSpace);
    for (const std::uint32_t key : {XK_1, XK_6}) {
        SCOPED_TRACE(key == XK_1 ? "1" : "16");
        canvas.clear();
        x().typeKey(key);
        canvas.watchFor(2500ms);
        double farthest = 0.0;
        for (const Frame& frame : canvas.frames()) farthest = std::max(farthest, pictureDifference(frame.picture, opened));
        EXPECT_LE(farthest, kSameState) << "the canvas changed while the field was typed in";
        EXPECT_EQ(at(screen::kCropButtonFace), cropButton) << "crop mode opened while the field was typed in";
    }
    shot("typed");
    x().typeKey(XK_Tab); // the field left: 16 taken, and the y field next
    x().typeKey(XK_9);
    x().typeKey(XK_Return);
    EXPECT_TRUE(waitUntil([&] { return at(screen::kCropButtonFace) != cropButton; }, kPictureDeadline))
        << "crop mode did not open once the fields were left";
    shot("taken");
    canvas.clear();
    x().click(screen::kCropButton); // crop mode left: the canvas shows the crop
    const std::optional<QImage> cropped = canvas.waitForRest(
        [&](const QImage& p) { return showsPicture(p) && pictureDifference(p, opened) > kVisibleChange; }, kRest,
        kPictureDeadline);
    ASSERT_TRUE(cropped) << "no crop was shown";
    const QRect bounds = pictureBounds(*cropped);
    EXPECT_NEAR(static_cast<double>(bounds.width()) / bounds.height(), 16.0 / 9.0, 0.05)
        << "the crop is not 16:9 (" << bounds.width() << " x " << bounds.height() << ")";
}

// Two images open, the first with a stored crop of 2000 x 1600 (no listed ratio: "Freeform"), the
// second without. Crop mode entered on the first and left unchanged by a switch to the second, by
// the filmstrip and by the arrow key: the second shows its own whole picture and offers no Undo.
// The crop editor's closing commit went into the image switched to, which showed the first one's
// crop, offered Undo and asked to be saved.
TEST_F(ProgramRows, CropModeLeftByASwitchOfImagesWritesNothingIntoTheOther) {
    user.prepare(photos);
    ASSERT_TRUE(writePhotoJpeg(photos / "w0.jpg", 1500, 1000, 61));
    ASSERT_TRUE(writePhotoJpeg(photos / "w1.jpg", 1500, 1000, 62));
    ASSERT_TRUE(storeEdit(user, photos / "w0.jpg", storedCrop(2000, 1600, true, {0.25, 0.2, 0.5, 0.6})));
    launch(false);
    ScreenWatch canvas(x(), screen::kCanvas);
    openAll();
    const QImage cropped = restingCanvas(canvas);
    const auto switchTo = [&](const std::function<void()>& how, const QImage& from) {
        canvas.clear();
        how();
        return canvas.waitForRest(
            [&](const QImage& p) { return showsPicture(p) && pictureDifference(p, from) > kVisibleChange; }, kRest,
            kPictureDeadline);
    };
    // Outside crop mode the filmstrip stands beside the histogram, once that is shown.
    const auto besideHistogram = [&] {
        EXPECT_TRUE(waitUntil([&] { return histogramShown(); }, kPictureDeadline)) << "no histogram";
    };
    besideHistogram();
    const std::optional<QImage> whole = switchTo([&] { x().click(screen::filmstripCell(1)); }, cropped);
    ASSERT_TRUE(whole) << "the second image was not shown";
    // Its ratio and proportions, once the tool knows the image's size ("Original", 1500 and 1000).
    canvas.watchFor(1s);
    const QImage ownProportions = at(screen::kCropProportions);
    const struct {
        const char* name;
        std::function<void()> back, away;
    } ways[] = {
        {"filmstrip", [&] { x().click(screen::filmstripCell(0)); },
         [&] { x().click(screen::filmstripCellInCropMode(1)); }},
        {"arrow keys", [&] { x().typeKey(XK_Left); }, [&] { x().typeKey(XK_Right); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        besideHistogram();
        ASSERT_TRUE(switchTo(way.back, *whole)) << "the first image was not shown again";
        const QRect frame = enterCropMode(canvas);
        ASSERT_FALSE(frame.isEmpty()) << "crop mode did not show";
        const std::optional<QImage> other = switchTo(way.away, canvas.now());
        ASSERT_TRUE(other) << "the switch showed no picture";
        shot(std::string("switched-by-") + way.name);
        EXPECT_LE(pictureDifference(*other, *whole), kSameState) << "the second image shows another crop";
        EXPECT_FALSE(lit(at(screen::kUndo))) << "Undo is on for the image switched to";
        EXPECT_TRUE(waitUntil([&] { return at(screen::kCropProportions) == ownProportions; }, 10s))
            << "the crop tool shows other proportions for the image switched to";
    }
    EXPECT_TRUE(escapeAsksNothing()) << "Esc asked to save images nobody edited";
}

// --- Reset All ------------------------------------------------------------------------------------

// Reset All on an image with an embedded wide-gamut profile (ROMM RGB) and a stored look: the
// reset edit names no source profile, which the next open reads as the file's own; the canvas
// after the reset read it as sRGB and showed other colours than the same edit opened again. The
// canvas once the reset rests equals a fresh render of the stored edit.
TEST_F(ProgramRows, ResetAllOnAWideGamutImageShowsWhatItsStoredEditOpensAs) {
    const fs::path file = photos / "r0.jpg";
    user.prepare(photos);
    ASSERT_TRUE(writePhotoJpeg(file, 1500, 1000, 51));
    ASSERT_TRUE(embedIccProfile(file, iccProfile("ROMM RGB")));
    fs::copy_file(file, photos / "r1.jpg");
    ASSERT_TRUE(storeLook(user, file, brandedPreset("cinema-night")));
    launch(false);
    ScreenWatch canvas(x(), screen::kCanvas);
    // Told from the same file without the look: both lie far off the file read as sRGB, so that
    // reading cannot tell the look's picture from the picture without it.
    const std::optional<QImage> opened = restingLookBesidePlain(canvas, 1, 0, 3 * kSameState);
    ASSERT_TRUE(opened);
    const QImage looked = *opened;
    x().typeKey(XK_r);
    const std::optional<QImage> reset = canvas.waitForRest(
        [&](const QImage& p) { return showsPicture(p) && pictureDifference(p, looked) > 3 * kSameState; }, kRest,
        kPictureDeadline);
    ASSERT_TRUE(reset) << "Reset All did not take the look away";
    const QImage panelAfterReset = at(screen::kSourceProfile);
    shot("reset");

    // Return closes with the edit; opening the image again renders the stored edit afresh.
    x().typeKey(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return !editorShown(); }, kPictureDeadline));
    open(0);
    const QImage fresh = restingCanvas(canvas);
    EXPECT_LE(pictureDifference(fresh, *reset), kSameState)
        << "the reset showed other colours than its stored edit opened again";
    // Both in the file's own profile: its pixels read as sRGB (as Qt draws the file) lie far off.
    EXPECT_GT(differenceFromUnprocessed(fresh, QImage(QString::fromStdString(file.string()))), 3 * kSameState)
        << "the image was read as sRGB, not in its embedded profile";
    EXPECT_LE(blockDifference(at(screen::kSourceProfile), panelAfterReset, 4), 2.0)
        << "the Source panel named another profile after the reset than the stored edit opens with";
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

// Paste typed right after Copy, with no click between them (a click has every command's state read
// again): the copy itself must turn Paste on. The copy has run once "Edits copied" shows. Pasting
// an edit leaves its crop behind, so the cropped picture gives way to the whole one.
TEST_F(ProgramRows, PasteTypedRightAfterCopyInTheEditorApplies) {
    const fs::path file = photos / "c0.jpg";
    ASSERT_TRUE(writePhotoJpeg(file, 1500, 1000, 91));
    launch(false);
    ScreenWatch canvas(x(), screen::kCanvas);
    canvas.mask(screen::kNotification);
    open(0);
    const QImage whole = restingRender(canvas, file, false);
    cropTopLeft(canvas);
    const QImage cropped = restingRender(canvas, file, false, true);
    ASSERT_GT(pictureDifference(cropped, whole), kVisibleChange) << "the crop was not shown";
    const QImage quiet = at(screen::kNotification);
    x().typeKey(XK_c, kCtrl | kShift);
    ASSERT_TRUE(waitUntil([&] { return blockDifference(at(screen::kNotification), quiet) > kVisibleChange; },
                          kPictureDeadline))
        << "\"Edits copied\" did not show";
    shot("copied");
    keyShows(canvas, XK_v, kCtrl | kShift, whole, "paste");
}

// Ctrl+Z typed right after the Return that ends a crop, read by the program in one piece with it as
// a busy program reads them: the undo steps back over the crop (the picture before it shows, and
// nothing else after it), and Ctrl+Shift+Z brings the crop back. Keys and commands keep one order:
// offered before the Return's command had run, the key met the crop editor still open and Undo
// off, and was lost (the canvas stayed cropped).
TEST_F(ProgramRows, UndoTypedRightAfterACropShowsThePictureBeforeIt) {
    const fs::path file = photos / "u0.jpg";
    user.prepare(photos);
    ASSERT_TRUE(writePhotoJpeg(file, 1500, 1000, 93));
    ASSERT_TRUE(storeLook(user, file, brandedPreset("cinema-night")));
    launch(false);
    ScreenWatch canvas(x(), screen::kCanvas);
    open(0);
    const QImage opened = restingRender(canvas, file, true);
    cropTopLeft(canvas, [&] { x().typeKey(XK_z, kCtrl); });
    canvas.clear(); // from the crop editor on: the picture before the crop is yet to come
    if (!comesTo(canvas, opened, "undo")) return;
    shot("undone");
    // The crop was recorded before the undo stepped over it.
    EXPECT_TRUE(waitUntil([&] { return lit(at(screen::kRedo)); }, 30s)) << "Redo is off after the undo";
    canvas.clear();
    x().typeKey(XK_z, kCtrl | kShift);
    const std::optional<QImage> redone = canvas.waitForRest(
        [&](const QImage& p) { return showsPicture(p) && pictureDifference(p, opened) > kVisibleChange; }, kRest,
        kPictureDeadline);
    EXPECT_TRUE(redone) << "Redo did not bring the crop back";
}

// --- The folder of an open image renamed ----------------------------------------------------

// The folder of an open image with a look is renamed while a crop is made on it: the user is told
// on the canvas, and after Return (which saves) the browser, following the folder, shows the image
// with its edit (not as its plain twin beside it), the image opened again comes to the picture the
// editor showed, and the catalog holds the edit under the new path only. The edit stayed under the
// old path before, so the renamed folder showed the image unedited.
TEST_F(ProgramRows, AnEditedImageFollowsItsFolderRenamedWhileOpen) {
    const fs::path trip = photos / "trip";
    const fs::path journey = photos / "journey";
    fs::create_directories(trip);
    photos = trip; // the program starts in it
    ASSERT_TRUE(writePhotoJpeg(trip / "a.jpg", 1500, 1000, 95));
    ASSERT_TRUE(writePhotoJpeg(trip / "b.jpg", 1500, 1000, 95));
    user.prepare(trip);
    ASSERT_TRUE(storeLook(user, trip / "a.jpg", brandedPreset("cinema-night")));
    launch(false);
    // The top of the canvas, where notifications show one below the other.
    const QRect toasts(screen::kCanvas.x(), screen::kCanvas.y(), screen::kCanvas.width(), 130);
    ScreenWatch canvas(x(), screen::kCanvas);
    canvas.mask(toasts);
    open(0);
    restingRender(canvas, trip / "a.jpg", true);
    cropTopLeft(canvas);
    const QImage cropped = restingRender(canvas, trip / "a.jpg", true, true);
    ASSERT_FALSE(cropped.isNull()) << "the crop was not shown";
    const QImage quiet = at(toasts);
    fs::rename(trip, journey);
    EXPECT_TRUE(waitUntil([&] { return blockDifference(at(toasts), quiet) > kVisibleChange; }, kPictureDeadline))
        << "nothing on the screen said that the folder was renamed";
    shot("renamed");
    // Gone again before the browser shows: a notification over a cell would take the clicks.
    EXPECT_TRUE(waitUntil([&] { return blockDifference(at(toasts), quiet) < kVisibleChange; }, kPictureDeadline))
        << "the notification stays";

    x().typeKey(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return !editorShown(); }, kPictureDeadline)) << "the editor did not close";
    // The upper half of a cell's picture: below it an edited cell draws its crop mark.
    const auto picture = [&](int cell) {
        const QRect thumbnail = screen::cellThumbnail(cell);
        return at(QRect(thumbnail.x(), thumbnail.y(), thumbnail.width(), thumbnail.height() / 2));
    };
    EXPECT_TRUE(waitUntil(
        [&] {
            // Both pictures, not a cell still loading beside one.
            return distinctColours(picture(0)) > 50 && distinctColours(picture(1)) > 50 &&
                   blockDifference(picture(0), picture(1)) > kVisibleChange;
        },
        kPictureDeadline))
        << "the browser shows the image in the renamed folder unedited";
    shot("browser");
    open(0);
    const QImage reopened = restingRender(canvas, journey / "a.jpg", true, true);
    EXPECT_LE(pictureDifference(reopened, cropped), kSameState) << "the image opened again lost its edit";

    EXPECT_EQ(editedPaths(user.catalog()), std::vector<std::string>{(journey / "a.jpg").string()});
}

// --- Folders renamed outside the program ------------------------------------------------------

// The edits of the images below `folder` the catalog holds, by path.
std::vector<std::string> editedPathsBelow(const fs::path& catalog, const fs::path& folder) {
    std::vector<std::string> paths = editedPaths(catalog);
    std::erase_if(paths, [&](const std::string& path) { return !path.starts_with(folder.string() + "/"); });
    return paths;
}

// A notification over the browser's grid: the top line of its white box across the grid's top.
bool showsNotice(const QImage& gridTop) {
    for (int y = 0; y < gridTop.height(); ++y) {
        int white = 0;
        for (int x = 0; x < gridTop.width(); ++x) white += qGray(gridTop.pixel(x, y)) > 200;
        if (white > 150) return true;
    }
    return false;
}

// A folder "trip" of three images: a.jpg with a look and four stars, b.jpg (a.jpg's twin) with two
// stars, c.jpg plain, stored as an earlier session left them.
void makeRatedTrip(const UserHome& user, const fs::path& trip) {
    fs::create_directories(trip);
    ASSERT_TRUE(writePhotoJpeg(trip / "a.jpg", 1500, 1000, 97));
    ASSERT_TRUE(writePhotoJpeg(trip / "b.jpg", 1500, 1000, 97));
    ASSERT_TRUE(writePhotoJpeg(trip / "c.jpg", 1500, 1000, 98));
    ASSERT_TRUE(storeLook(user, trip / "a.jpg", brandedPreset("cinema-night")));
    ASSERT_TRUE(storeRating(user, trip / "a.jpg", 4));
    ASSERT_TRUE(storeRating(user, trip / "b.jpg", 2));
}

// Rows of the rated trip folder renamed outside the program.
class RenamedFolderRows : public ProgramRows {
protected:
    // Stars told from the unrated cell's (c.jpg), once no dialog lies over the cells.
    bool starred(int cell) {
        return !anyOtherWindowTitled("Please wait") &&
               blockDifference(at(screen::cellStars(cell)), at(screen::cellStars(2)), 2) > 20;
    }
    // a.jpg's cell shows its look: its picture lies well off that of its plain twin, b.jpg (both
    // shown, not one still loading).
    bool looked() {
        const QImage a = at(screen::cellThumbnail(0)), b = at(screen::cellThumbnail(1));
        return distinctColours(a) > 20 && distinctColours(b) > 20 && pictureDifference(a, b) > kVisibleChange;
    }
    // The program started in the rated folder `trip`, of the photo folder.
    void launchInRatedTrip(const fs::path& trip) {
        user.prepare(trip);
        makeRatedTrip(user, trip);
        if (HasFatalFailure()) return;
        photos = trip;
        launch(false);
    }
    // Told at the start, over the grid, for a couple of seconds from the window's first paint, that
    // the folder was renamed; its cells then show their pictures, and a.jpg's and b.jpg's stars.
    void toldRenamedWithItsStars() {
        EXPECT_TRUE(waitUntil([&] { return showsNotice(at(screen::kGridTop)); }, 20s, 20ms))
            << "nothing on the screen said that the folder was renamed";
        shot("told");
        ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(2))) > 20; }, kPictureDeadline))
            << "the browser shows no pictures";
        EXPECT_TRUE(waitUntil([&] { return starred(0) && starred(1); }, kPictureDeadline))
            << "the renamed folder's cells show no stars";
    }
    // a.jpg opens at the folder's new name with its look, and the catalog holds the edit under that
    // name only.
    void opensWithItsLookAt(const fs::path& folder) {
        ScreenWatch canvas(x(), screen::kCanvas);
        open(0);
        restingRender(canvas, folder / "a.jpg", true);
        EXPECT_EQ(editedPathsBelow(user.catalog(), photos.parent_path()),
                  std::vector<std::string>{(folder / "a.jpg").string()});
    }
};

// Renamed while the program was closed, the folder is browsed at its new name at the next start:
// the user is told that it was renamed, its cells show their stars and a.jpg its look (beside its
// unedited twin), a.jpg opens edited, and the catalog holds the edit under the new path only. The
// catalog kept every row under the old path, unsaid: the cells showed no stars and the image
// opened unedited.
TEST_F(RenamedFolderRows, AFolderRenamedWhileClosedShowsItsEditsAndRatingsWhenBrowsed) {
    const fs::path trip = photos / "trip";
    const fs::path journey = photos / "journey";
    user.prepare(trip);
    makeRatedTrip(user, trip);
    if (HasFatalFailure()) return;
    fs::rename(trip, journey);
    photos = journey; // the program starts in it
    launch(false);
    toldRenamedWithItsStars();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(waitUntil([&] { return looked(); }, kPictureDeadline)) << "the edited cell does not show its look";
    shot("browsed");
    opensWithItsLookAt(journey);
}

// Renamed while the browser shows it and none of its images is open: after the user is told, the
// grid lists the renamed folder with its stars, the rating filter counts as before the rename
// (its panel looks as it did), and a.jpg opened afterwards shows its look. The edit and ratings
// stayed under the old path: the filter counted every image unrated and a.jpg opened unedited.
TEST_F(RenamedFolderRows, AFolderRenamedWhileBrowsedCarriesItsEditsAndRatings) {
    const fs::path trip = photos / "trip";
    const fs::path journey = photos / "journey";
    launchInRatedTrip(trip);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(2))) > 20; }, kPictureDeadline))
        << "the browser shows no pictures";
    ASSERT_TRUE(waitUntil([&] { return starred(0) && starred(1); }, kPictureDeadline)) << "no stars before the rename";
    ScreenWatch filters(x(), screen::kRatingFilters);
    const std::optional<QImage> counted = filters.waitForRest([](const QImage&) { return true; }, 2s, kPictureDeadline);
    ASSERT_TRUE(counted);
    ASSERT_TRUE(waitUntil([&] { return !showsNotice(at(screen::kGridTop)); }, kPictureDeadline));

    fs::rename(trip, journey);
    EXPECT_TRUE(waitUntil([&] { return showsNotice(at(screen::kGridTop)); }, kPictureDeadline, 20ms))
        << "nothing on the screen said that the folder was renamed";
    shot("renamed");
    // The grid lists the renamed folder: its cells come back with their stars.
    EXPECT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(2))) > 20 && starred(0) && starred(1); },
                          kPictureDeadline))
        << "the renamed folder's cells show no stars";
    const std::optional<QImage> recounted = filters.waitForRest([](const QImage&) { return true; }, 2s, kPictureDeadline);
    ASSERT_TRUE(recounted);
    EXPECT_LE(blockDifference(*recounted, *counted), kSameState) << "the rating filter counts otherwise after the rename";
    ASSERT_TRUE(waitUntil([&] { return !showsNotice(at(screen::kGridTop)); }, kPictureDeadline))
        << "the notification stays over the cells";
    opensWithItsLookAt(journey);
}

// The folder shown last was renamed while the program was closed: the next start shows the folder
// above it, with its image, and says that the folder is gone and its work kept. The start showed
// the gone path, empty ("No items"), and said nothing.
TEST_F(RenamedFolderRows, AStartWhoseLastFolderWasRenamedShowsTheFolderAboveAndSaysSo) {
    const fs::path trip = photos / "trip";
    user.prepare(trip);
    makeRatedTrip(user, trip);
    ASSERT_TRUE(writePhotoJpeg(photos / "p.jpg", 1500, 1000, 96));
    if (HasFatalFailure()) return;
    fs::rename(trip, photos / "journey");
    ASSERT_TRUE(warmDriverCache(screen)) << "the shared driver cache could not be filled";
    withProfilesInstalled(std::getenv("POCL_CACHE_DIR"));
    relaunch();
    EXPECT_TRUE(waitUntil([&] { return showsNotice(at(screen::kGridTop)); }, 20s, 20ms))
        << "nothing on the screen said that the folder is gone";
    shot("told");
    EXPECT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(0))) > 20; }, kPictureDeadline))
        << "the folder above the gone one is not shown";
    shot("shown");
}

// The folder shown is renamed while another program holds the catalog's write lock: the grid lists
// it at its new name with its stars and a.jpg's look while the lock is held, and still once the lock
// is released and the move stored, with no key pressed; the catalog then holds the edit under the
// new name. The cells of the new name showed every image unrated and unedited, and stayed so after
// the lock until Refresh.
TEST_F(RenamedFolderRows, AFolderRenamedWhileAnotherProgramHoldsTheCatalogShowsItsWork) {
    const fs::path trip = photos / "trip";
    const fs::path journey = photos / "journey";
    launchInRatedTrip(trip);
    if (HasFatalFailure()) return;
    const auto shown = [&] { return starred(0) && starred(1) && looked(); };
    ASSERT_TRUE(waitUntil(shown, kPictureDeadline)) << "no stars or look before the rename";
    ASSERT_TRUE(waitUntil([&] { return !showsNotice(at(screen::kGridTop)); }, kPictureDeadline));

    CatalogHeldByAnotherProgram other(user.catalog());
    ASSERT_TRUE(other.held());
    fs::rename(trip, journey);
    // The notice comes with the grid of the new name: the cells of the old one are gone by then.
    EXPECT_TRUE(waitUntil([&] { return showsNotice(at(screen::kGridTop)); }, kPictureDeadline, 20ms))
        << "nothing on the screen said that the folder was renamed";
    shot("renamed");
    EXPECT_TRUE(waitUntil(shown, kPictureDeadline)) << "the renamed folder's cells show no stars or look while held";
    shot("held");
    EXPECT_TRUE(editedPathsBelow(user.catalog(), journey).empty()) << "stored while the catalog was held";
    ASSERT_TRUE(other.release());

    EXPECT_TRUE(waitUntil([&] { return editedPathsBelow(user.catalog(), photos.parent_path()) ==
                                       std::vector<std::string>{(journey / "a.jpg").string()}; },
                          kPictureDeadline))
        << "the move was not stored after the lock";
    EXPECT_TRUE(waitUntil(shown, kPictureDeadline)) << "the cells show no stars or look after the lock";
    shot("released");
}

// Two card dumps, B copied from A with their times (`cp -a`): A rated and edited in an earlier
// session, then renamed while the program was closed. The program starts in B: B's cells show no
// stars and no look, the catalog holds no edit under B, and a notice that stays (it asks whether
// to carry A's work here) stands under the grid. At the next start in the renamed A, A is told
// renamed and shows its stars and its look. B took A's work without a word, and the renamed A
// showed none.
TEST_F(RenamedFolderRows, ACopyOfARenamedFolderIsAskedAboutAndTheRenamedFolderKeepsItsWork) {
    const fs::path dumpA = photos / "dump-a";
    const fs::path dumpB = photos / "dump-b";
    const fs::path renamedA = photos / "dump-a-renamed";
    user.prepare(dumpA);
    makeRatedTrip(user, dumpA);
    if (HasFatalFailure()) return;
    ASSERT_EQ(std::system(("cp -a '" + dumpA.string() + "' '" + dumpB.string() + "'").c_str()), 0);
    fs::rename(dumpA, renamedA);
    photos = dumpB;
    launch(false);
    ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(2))) > 20; }, kPictureDeadline))
        << "the browser shows no pictures";
    // Stars are told only with no dialog over the cells; the cells' pictures and stars at rest.
    ASSERT_TRUE(waitUntil([&] { return !anyOtherWindowTitled("Please wait"); }, kPictureDeadline));
    ScreenWatch cells(x(), screen::cellThumbnail(0).united(screen::cellStars(2)));
    ASSERT_TRUE(cells.waitForRest([](const QImage&) { return true; }, kRest, kPictureDeadline)) << "the cells never rest";
    EXPECT_FALSE(starred(0) || starred(1)) << "the copy shows the renamed folder's stars";
    EXPECT_LE(pictureDifference(at(screen::cellThumbnail(0)), at(screen::cellThumbnail(1))), kVisibleChange)
        << "the copy's a.jpg shows the renamed folder's look";
    EXPECT_TRUE(editedPathsBelow(user.catalog(), dumpB).empty()) << "the copy took the renamed folder's edit";
    // A passing notice is gone after two seconds; the question stays until it is answered.
    EXPECT_TRUE(showsNotice(at(screen::kQuestionBottom))) << "nothing on the screen asks about the gone folder's work";
    shot("asked");
    ASSERT_TRUE(run->close(60s).has_value());
    run.reset();

    user.prepare(renamedA);
    relaunch();
    toldRenamedWithItsStars();
    if (HasFatalFailure()) return;
    shot("renamed");
    opensWithItsLookAt(renamedA);
}

// The white (filled) stars' pixels in a cell's stars: the empty ones are drawn dark grey.
int filledStarPixels(const QImage& stars) {
    int white = 0;
    for (int y = 0; y < stars.height(); ++y) {
        for (int x = 0; x < stars.width(); ++x) white += qGray(stars.pixel(x, y)) > 230;
    }
    return white;
}

// The rating the catalog holds for the image, by its path; 0 where it holds none. Read-only, so it
// never holds the program's writes.
int storedRatingOf(const fs::path& catalog, const fs::path& image) {
    int rating = 0;
    sqlite3* reader = nullptr;
    if (sqlite3_open_v2(catalog.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(reader, "SELECT rating FROM entries WHERE path = ?", -1, &query, nullptr);
        sqlite3_bind_text(query, 1, image.c_str(), -1, SQLITE_TRANSIENT);
        if (query != nullptr && sqlite3_step(query) == SQLITE_ROW) rating = sqlite3_column_int(query, 0);
        sqlite3_finalize(query);
    }
    sqlite3_close(reader);
    return rating;
}

// A card dump A rated in the program (a.jpg four stars, c.jpg three), copied with its times
// (`cp -a`) and renamed while the program is closed. Started in the copy, the program asks about
// A's work; while the question stands the copy's a.jpg is rated two stars, b.jpg left unrated, and
// "Carry them here" answered: a.jpg keeps its two stars, b.jpg none, c.jpg takes A's three. The
// next start in the renamed A follows it by its files' places: a.jpg shows its four stars, c.jpg
// its three. The carry gave the copy's a.jpg A's four stars, and moved A's rows to the copy, so
// the renamed A showed every image unrated.
TEST_F(RenamedFolderRows, ACarryKeepsTheWorkDoneHereAndTheRenamedOriginalKeepsItsOwn) {
    const fs::path dump = photos / "dump";
    const fs::path copy = photos / "dump-copy";
    const fs::path renamed = photos / "dump-renamed";
    fs::create_directories(dump);
    ASSERT_TRUE(writePhotoJpeg(dump / "a.jpg", 900, 600, 61));
    ASSERT_TRUE(writePhotoJpeg(dump / "b.jpg", 900, 600, 62));
    ASSERT_TRUE(writePhotoJpeg(dump / "c.jpg", 900, 600, 63));
    photos = dump;
    launch(false);
    const auto shown = [&] {
        return distinctColours(at(screen::cellThumbnail(2))) > 20 && !anyOtherWindowTitled("Please wait");
    };
    ASSERT_TRUE(waitUntil(shown, kPictureDeadline)) << "the browser shows no pictures";
    select(0);
    x().typeKey(XK_4, kCtrl);
    select(2);
    x().typeKey(XK_3, kCtrl);
    const auto stored = [&](const fs::path& folder) {
        return std::vector<int>{storedRatingOf(user.catalog(), folder / "a.jpg"),
                                storedRatingOf(user.catalog(), folder / "b.jpg"),
                                storedRatingOf(user.catalog(), folder / "c.jpg")};
    };
    ASSERT_TRUE(waitUntil([&] { return stored(dump) == std::vector<int>{4, 0, 3}; }, kPictureDeadline))
        << ::testing::PrintToString(stored(dump));
    // One star's white, from the four of a.jpg: a cell's stars are told by their white.
    double starWhite = 0.0;
    ASSERT_TRUE(waitUntil([&] { return (starWhite = filledStarPixels(at(screen::cellStars(0))) / 4.0) > 4.0; },
                          kPictureDeadline))
        << "a.jpg shows no stars";
    const auto stars = [&](int cell) {
        return static_cast<int>(std::lround(filledStarPixels(at(screen::cellStars(cell))) / starWhite));
    };
    ASSERT_TRUE(waitUntil([&] { return stars(2) == 3 && stars(1) == 0; }, kPictureDeadline))
        << "the stars are not told apart: " << stars(0) << " " << stars(1) << " " << stars(2);
    ASSERT_EQ(run->close(60s), std::optional<int>(0));
    run.reset();
    ASSERT_EQ(std::system(("cp -a '" + dump.string() + "' '" + copy.string() + "'").c_str()), 0);
    fs::rename(dump, renamed);

    user.prepare(copy);
    relaunch();
    const auto asked = [&] { return showsNotice(at(screen::kQuestionBottom)); };
    ASSERT_TRUE(waitUntil([&] { return shown() && asked(); }, kPictureDeadline))
        << "the copy is not shown with the question under its grid";
    select(0);
    x().typeKey(XK_2, kCtrl);
    ASSERT_TRUE(waitUntil([&] { return stars(0) == 2 && stored(copy)[0] == 2; }, kPictureDeadline))
        << "the copy's a.jpg was not rated";
    ASSERT_TRUE(asked()) << "the question went when the copy was rated";
    shot("rated-here");
    x().click(screen::kCarryThemHere);
    EXPECT_TRUE(waitUntil([&] { return !asked() && stars(2) == 3; }, kPictureDeadline))
        << "Carry them here brought nothing";
    ScreenWatch cells(x(), screen::cellStars(0).united(screen::cellStars(2)));
    ASSERT_TRUE(cells.waitForRest([](const QImage&) { return true; }, kRest, kPictureDeadline)) << "the stars never rest";
    shot("carried");
    EXPECT_EQ(stars(0), 2) << "the carry overwrote the stars given here";
    EXPECT_EQ(stars(1), 0);
    EXPECT_TRUE(waitUntil([&] { return stored(copy)[2] == 3; }, kPictureDeadline)) << "the carry was not stored";
    EXPECT_EQ(stored(copy), (std::vector<int>{2, 0, 3}));
    ASSERT_EQ(run->close(60s), std::optional<int>(0));
    run.reset();

    user.prepare(renamed);
    relaunch();
    ASSERT_TRUE(waitUntil(shown, kPictureDeadline)) << "the renamed folder is not shown";
    EXPECT_TRUE(waitUntil([&] { return stars(0) == 4 && stars(1) == 0 && stars(2) == 3; }, kPictureDeadline))
        << "the renamed folder shows the stars " << stars(0) << " " << stars(1) << " " << stars(2);
    shot("renamed");
    EXPECT_TRUE(waitUntil([&] { return stored(renamed) == std::vector<int>{4, 0, 3}; }, kPictureDeadline))
        << ::testing::PrintToString(stored(renamed));
    EXPECT_EQ(stored(copy), (std::vector<int>{2, 0, 3})) << "the copy lost what it was given";
}

// The centre of the folder tree's selected row (its highlight), if one shows.
std::optional<int> selectedTreeRow(const QImage& tree) {
    std::optional<int> first, last;
    for (int y = 0; y < tree.height(); ++y) {
        int highlighted = 0;
        for (int x = 0; x < tree.width(); ++x) highlighted += tree.pixel(x, y) == qRgb(55, 55, 55);
        if (highlighted > tree.width() / 2) {
            if (!first) first = y;
            last = y;
        }
    }
    if (!first) return std::nullopt;
    return (*first + *last) / 2;
}

// A card dump A, rated and edited in an earlier session, copied with its times (`cp -a`) to
// "b-copy" beside a folder "a-plain" of one plain image, and A deleted while the program was closed.
// The question about A's work stands under the grid while "b-copy" is shown and covers none of its
// pictures (its first cell takes a click); "a-plain" browsed in the folder tree, it goes, and
// "b-copy" browsed again, it comes back. Answered "Leave them", it goes, the cells stay unrated,
// and the next start in "b-copy" does not ask again (a start before the answer asks again). The
// question lay over the grid's first row, stayed over the other folder, and was asked again at
// every start after Leave them.
TEST_F(RenamedFolderRows, TheQuestionBelongsToItsFolderAndLeaveThemIsRemembered) {
    const fs::path dump = photos / "dump";
    const fs::path copy = photos / "b-copy";
    user.prepare(dump);
    makeRatedTrip(user, dump);
    fs::create_directories(photos / "a-plain");
    ASSERT_TRUE(writePhotoJpeg(photos / "a-plain" / "p.jpg", 1500, 1000, 90));
    if (HasFatalFailure()) return;
    ASSERT_EQ(std::system(("cp -a '" + dump.string() + "' '" + copy.string() + "'").c_str()), 0);
    fs::remove_all(dump);
    photos = copy;
    launch(false);
    const auto asked = [&] { return showsNotice(at(screen::kQuestionBottom)); };
    const auto copyShown = [&] { return distinctColours(at(screen::cellThumbnail(2))) > 20; };
    ASSERT_TRUE(waitUntil([&] { return copyShown() && asked(); }, kPictureDeadline))
        << "the copy is not shown with the question under its grid";
    shot("asked");
    EXPECT_FALSE(showsNotice(at(screen::kGridTop))) << "the question lies over the grid's first row";
    select(0);

    // The other folder, just above in the tree, and back.
    const auto browseRow = [&](int offset) {
        const std::optional<int> row = selectedTreeRow(at(screen::kFolderTree));
        ASSERT_TRUE(row) << "the tree shows no selected row";
        const int y = screen::kFolderTree.y() + *row + offset;
        ASSERT_TRUE(screen::kFolderTree.contains(QPoint(screen::kFolderTree.center().x(), y)))
            << "the row is out of the tree's sight";
        x().click({screen::kFolderTree.center().x(), y});
    };
    browseRow(-24);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(waitUntil([&] { return !asked() && distinctColours(at(screen::cellThumbnail(0))) > 20 && !copyShown(); },
                          kPictureDeadline))
        << "the question stays over another folder";
    shot("other");
    browseRow(+24);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(waitUntil([&] { return copyShown() && asked(); }, kPictureDeadline))
        << "the question did not come back with its folder";
    shot("back");
    // Not answered, it is asked again at the next start.
    ASSERT_EQ(run->close(60s), std::optional<int>(0));
    run.reset();
    relaunch();
    EXPECT_TRUE(waitUntil([&] { return copyShown() && asked(); }, kPictureDeadline))
        << "the question was not asked again at the next start";

    x().click(screen::kLeaveThem);
    EXPECT_TRUE(waitUntil([&] { return !asked(); }, kPictureDeadline)) << "Leave them did not answer";
    EXPECT_FALSE(starred(0) || starred(1)) << "the copy shows the gone folder's stars";
    ASSERT_EQ(run->close(60s), std::optional<int>(0));
    run.reset();

    relaunch();
    ASSERT_TRUE(waitUntil(copyShown, kPictureDeadline)) << "the next start does not show the copy";
    ScreenWatch question(x(), screen::kQuestionBottom);
    question.watchFor(kRest);
    bool askedAgain = false;
    for (const Frame& frame : question.frames()) askedAgain = askedAgain || showsNotice(frame.picture);
    EXPECT_FALSE(askedAgain) << "asked again at the next start after Leave them";
    shot("restarted");
}

// Renamed while the program was closed after another program wrote one of its rated files again in
// place (`cat c.jpg > b.jpg`: the same file on the disk, other bytes and time): the rest of the
// folder still tells it, so it is told renamed and shows its stars and look, and a.jpg opens with
// its look. The one rewritten file hid the work of the whole folder.
TEST_F(RenamedFolderRows, AFolderRenamedWhileClosedAfterOneFileWasRewrittenKeepsItsWork) {
    const fs::path trip = photos / "trip";
    const fs::path journey = photos / "journey";
    user.prepare(trip);
    makeRatedTrip(user, trip);
    if (HasFatalFailure()) return;
    ASSERT_NE(fs::file_size(trip / "b.jpg"), fs::file_size(trip / "c.jpg"));
    const auto inode = [](const fs::path& file) {
        struct stat about {};
        return ::stat(file.c_str(), &about) == 0 ? about.st_ino : 0;
    };
    const auto before = inode(trip / "b.jpg");
    ASSERT_EQ(std::system(("cat '" + (trip / "c.jpg").string() + "' > '" + (trip / "b.jpg").string() + "'").c_str()), 0);
    ASSERT_EQ(inode(trip / "b.jpg"), before) << "rewritten in place";
    fs::rename(trip, journey);
    photos = journey;
    launch(false);
    toldRenamedWithItsStars();
    if (HasFatalFailure()) return;
    shot("browsed");
    opensWithItsLookAt(journey);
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
    CatalogHeldByAnotherProgram other(user.catalog());
    ASSERT_TRUE(other.held());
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
    ASSERT_TRUE(other.release());
    EXPECT_TRUE(waitUntil(starsShown, kPictureDeadline)) << "stars missing after the lock was released";
    // Every rating reached the catalog once the lock was gone.
    const auto ratings = [&] { return storedRatings(user.catalog(), 'r', kImages); };
    EXPECT_TRUE(waitUntil([&] { return ratings() == std::vector<int>{1, 2, 3, 4, 5}; }, kPictureDeadline))
        << "the catalog lost a rating: " << ::testing::PrintToString(ratings());
}

// --- A quit while another program holds the catalog --------------------------------------------

// An edit saved as the editor closes while another program holds the catalog's write lock, and a
// quit right after: the program leaves within the exit's deadline (it waited 7-8 s and then dropped
// the edit without a word), and its next start, the lock gone, stores the edit: the image opens
// cropped as it was left.
TEST_F(ProgramRows, AnEditSavedWhileAnotherProgramHoldsTheCatalogIsStoredAtTheNextStart) {
    // The whole exit's deadline, the catalog's wait inside it.
    constexpr auto kExitDeadline = 2s;
    ASSERT_TRUE(writePhotoJpeg(photos / "k0.jpg", 1500, 1000, 61));
    launch(false);
    ScreenWatch canvas(x(), screen::kCanvas);
    open(0);
    restingRender(canvas, photos / "k0.jpg", false);
    cropTopLeft(canvas);
    const QImage cropped = restingRender(canvas, photos / "k0.jpg", false, true);
    ASSERT_FALSE(cropped.isNull()) << "the crop was not shown";
    CatalogHeldByAnotherProgram other(user.catalog());
    ASSERT_TRUE(other.held());
    // The window's close in the editor asks whether to save; Return answers Save.
    x().requestClose(run->mainWindowId());
    const std::optional<TopWindow> question = waitForWindowTitled("Confirmation", kPictureDeadline);
    ASSERT_TRUE(question) << "the close asked nothing; " << windowsShown();
    x().focus(question->id);
    x().typeKey(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return !editorShown(); }, kPictureDeadline)) << "the editor did not close";
    const auto asked = std::chrono::steady_clock::now();
    const std::optional<int> code = run->close(60s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    EXPECT_EQ(code, std::optional<int>(0)) << run->logText();
    EXPECT_LT(took, kExitDeadline) << run->logText();
    ASSERT_TRUE(other.release());
    EXPECT_TRUE(editedPaths(user.catalog()).empty()) << "stored before the lock was released";
    run.reset();

    relaunch();
    EXPECT_TRUE(waitUntil([&] { return editedPaths(user.catalog()) == std::vector{(photos / "k0.jpg").string()}; },
                          kPictureDeadline))
        << "the next start did not store the edit";
    open(0);
    const QImage reopened = restingRender(canvas, photos / "k0.jpg", false, true);
    EXPECT_LE(pictureDifference(reopened, cropped), kSameState) << "the image opened without its crop";
}

// A quit that can neither store a rating (another program holds the catalog) nor keep it for the
// next start (the catalog's disk is full) tells the user, with why, instead of leaving without a
// word; the other program closed and room made, "Try again" (Return) stores the rating and the
// program ends.
TEST_F(ProgramRows, AQuitThatCannotKeepARatingAsksAndStoresItOnceTheCatalogIsFree) {
    ASSERT_TRUE(writePhotoJpeg(photos / "f0.jpg", 900, 600, 71));
    const fs::path ledger = root / "filling-disk-ledger";
    { std::ofstream(ledger, std::ios::binary) << std::string(16, '\0'); }
    // Full from the first write of a file of kept changes on; the catalog's own writes go before.
    environment = {{"LD_PRELOAD", LUMIVANT_FILLING_DISK_LIBRARY},
                   {"LUMIVANT_FILLING_DISK_FOLDER", user.catalog().parent_path().string()},
                   {"LUMIVANT_FILLING_DISK_ROOM", "0"},
                   {"LUMIVANT_FILLING_DISK_FROM", "kept-writes"},
                   {"LUMIVANT_FILLING_DISK_LEDGER", ledger.string()}};
    launch(false);
    ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(0))) > 20; }, kPictureDeadline));
    const QImage unrated = at(screen::cellStars(0));
    select(0);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(user.catalog()); }, kPictureDeadline));
    CatalogHeldByAnotherProgram other(user.catalog());
    ASSERT_TRUE(other.held());
    x().typeKey(XK_3, kCtrl);
    EXPECT_TRUE(waitUntil([&] { return blockDifference(at(screen::cellStars(0)), unrated, 2) >= 20; },
                          kPictureDeadline))
        << "the rating was not shown";
    x().requestClose(run->mainWindowId());
    const std::optional<TopWindow> question = waitForWindowTitled("Confirmation", kPictureDeadline);
    const bool asked = question.has_value();
    ASSERT_TRUE(other.release());
    ASSERT_TRUE(asked) << "the quit asked nothing; " << windowsShown() << "\n" << run->logText();
    shot("asked");
    // Room made: the disk counts again only from the next write of a file of kept changes. (In
    // place: the program maps the ledger, and a file cut short under it would kill it.)
    { std::fstream(ledger, std::ios::binary | std::ios::in | std::ios::out) << std::string(16, '\0'); }
    x().focus(question->id);
    x().typeKey(XK_Return);
    EXPECT_EQ(run->waitForExit(60s), std::optional<int>(0)) << run->logText();
    EXPECT_EQ(storedRatings(user.catalog(), 'f', 1), std::vector<int>{3}) << "the rating was lost";
}

// Two programs on one home while a third holds the catalog: the first rates an image 2, the second
// then rates it 5, and they leave in either order. When the first leaves last it leaves in a later
// second than the second (the names of their files of kept changes then sort its file last). The
// next start stores both programs' kept changes, and the image keeps the later rating, 5.
TEST_F(ProgramRows, OfTwoProgramsRatingOneImageWhileTheCatalogIsHeldTheLaterRatingStays) {
    ASSERT_TRUE(writePhotoJpeg(photos / "r0.jpg", 900, 600, 47));
    for (const bool earlierLeavesLast : {true, false}) {
        SCOPED_TRACE(earlierLeavesLast ? "the program with the earlier rating leaves last"
                                       : "the program with the earlier rating leaves first");
        user.root = root / (earlierLeavesLast ? "user-earlier-last" : "user-earlier-first");
        const fs::path catalogFolder = user.catalog().parent_path();
        // Ctrl+<digit> on the first cell of the window on top, shown before it returns.
        const auto rate = [&](std::uint32_t digit) {
            ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(0))) > 20; },
                                  kPictureDeadline));
            const QImage unrated = at(screen::cellStars(0));
            select(0);
            x().typeKey(digit, kCtrl);
            ASSERT_TRUE(waitUntil([&] { return blockDifference(at(screen::cellStars(0)), unrated, 2) >= 20; },
                                  kPictureDeadline))
                << "the rating was not shown";
        };
        launch(false);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(0))) > 20; }, kPictureDeadline));
        ASSERT_TRUE(waitUntil([&] { return fs::exists(user.catalog()); }, kPictureDeadline));
        // Taken as another program would, once the program's own writes of the folder let it.
        std::optional<CatalogHeldByAnotherProgram> other;
        ASSERT_TRUE(waitUntil([&] { return other.emplace(user.catalog()).held(); }, kPictureDeadline));
        rate(XK_2);
        if (HasFatalFailure()) return;
        // The second program, on the same home: its window comes over the first one's.
        ProgramOptions options;
        options.executable = program();
        options.home = user;
        options.driverCache = std::getenv("POCL_CACHE_DIR");
        ProgramRun second(screen, options);
        ASSERT_TRUE(second.start());
        const std::optional<TopWindow> window = second.waitForWindow(kStartDeadline);
        ASSERT_TRUE(window) << second.outputText();
        // Built, its window over the first one's: until then the screen shows the first program's
        // cells, and the rating would go to the first program or nowhere. (The two share one log.)
        const std::string built = "{" + std::to_string(second.processId()) + "} INFO [Window] Built complete";
        ASSERT_TRUE(waitUntil([&] { return second.logText().find(built) != std::string::npos; }, kStartDeadline))
            << second.logText();
        x().focus(window->id);
        rate(XK_5);
        if (HasFatalFailure()) return;
        const auto leave = [&](ProgramRun& program, const char* which) {
            EXPECT_EQ(program.close(60s), std::optional<int>(0)) << which << ": " << program.logText();
        };
        if (earlierLeavesLast) {
            leave(second, "the later rating's program");
            // Into the next second: its file's name would sort after the other's.
            const std::time_t left = std::time(nullptr);
            ASSERT_TRUE(waitUntil([&] { return std::time(nullptr) > left; }, 10s, 20ms));
            leave(*run, "the earlier rating's program");
        } else {
            leave(*run, "the earlier rating's program");
            leave(second, "the later rating's program");
        }
        // One file or two: the program still open takes up the other's file as it comes.
        EXPECT_FALSE(lumivant::keptWritesFiles(catalogFolder.string()).empty()) << "no changes were kept";
        ASSERT_TRUE(other->release());
        EXPECT_LE(storedRatings(user.catalog(), 'r', 1)[0], 0) << "stored while the catalog was held";
        run.reset();

        relaunch();
        if (HasFatalFailure()) return;
        const auto rating = [&] { return storedRatings(user.catalog(), 'r', 1); };
        EXPECT_TRUE(waitUntil([&] { return rating() == std::vector<int>{5}; }, kPictureDeadline))
            << "the next start left the rating at " << ::testing::PrintToString(rating());
        EXPECT_TRUE(lumivant::keptWritesFiles(catalogFolder.string()).empty()) << "kept changes left unstored";
        shot(earlierLeavesLast ? "earlier-last" : "earlier-first");
        run->close(60s);
        run.reset();
    }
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
    ASSERT_TRUE(waitWhileCompiling([&] { return !anyOtherWindowTitled("Please wait"); }, driverCache))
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

// The driver's compiled kernels: each one's path and when it was written.
std::map<std::string, fs::file_time_type> compiledKernelTimes(const fs::path& driverCache) {
    std::map<std::string, fs::file_time_type> times;
    for (const std::string& kernel : compiledKernels(driverCache)) {
        std::error_code ec;
        times[kernel] = fs::last_write_time(kernel, ec);
    }
    return times;
}

// With an empty kernel cache, opening the first JPEG and answering "Update now": the wait dialog
// goes once the first picture's kernels are compiled, the rest of the first renders compile behind
// the working program, and every kernel of the editor's first picture and its histogram is among
// them (none is added to the driver's cache by that picture, the presets list's thumbnails
// included); Undo stays off, and Esc, the next key after the question was answered, reaches the
// window and closes the editor without asking.
// The next start with the same folders prepares nothing (no build, no compile, no wait window),
// and the first picture of an image it opens compiles nothing: the driver's kernel files stay as
// the first start left them.
TEST_F(ProgramRows, ColdFirstOpenCompilesNothingAfterTheWaitDialogAndTheNextStartNothing) {
    ASSERT_TRUE(writePhotoJpeg(photos / "k0.jpg", 1600, 1067, 61));
    launch(true, false);
    waitForWindowTitled("Please wait", 60s);
    ASSERT_TRUE(waitWhileCompiling([&] { return !anyOtherWindowTitled("Please wait"); }, driverCache))
        << "the wait dialog stays";
    ASSERT_TRUE(waitWhileCompiling(
        [&] { return run->logText().find("GPU kernels compiled:") != std::string::npos; }, driverCache))
        << "the first renders' kernels never finished compiling";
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
    ASSERT_EQ(run->close(60s), std::optional<int>(0)) << run->logText();

    const std::map<std::string, fs::file_time_type> firstStarts = compiledKernelTimes(driverCache);
    const std::size_t firstStartsLog = run->logText().size();
    relaunch(driverCache);
    bool waitWindow = false;
    const auto noticeWaitWindow = [&] { waitWindow = waitWindow || anyOtherWindowTitled("Please wait"); };
    ASSERT_TRUE(waitUntil(
        [&] {
            noticeWaitWindow();
            return distinctColours(at(screen::cellThumbnail(0))) > 20;
        },
        kPictureDeadline))
        << "the cell shows no picture";
    ScreenWatch again(x(), screen::kCanvas);
    open(0);
    restingCanvas(again);
    ASSERT_TRUE(waitUntil(
        [&] {
            noticeWaitWindow();
            return histogramShown();
        },
        kPictureDeadline))
        << "no histogram";
    const std::string secondStartsLog = run->logText().substr(firstStartsLog);
    EXPECT_EQ(secondStartsLog.find("Building GPU program"), std::string::npos) << secondStartsLog;
    EXPECT_EQ(secondStartsLog.find("Compiling the first renders' GPU kernels"), std::string::npos) << secondStartsLog;
    EXPECT_FALSE(waitWindow) << "the next start shows the wait window";
    EXPECT_EQ(compiledKernelTimes(driverCache), firstStarts) << "the next start compiled kernels";
}

// --- The first start's kernel compilers ------------------------------------------------------------

// The first `count` processors of this test's own set (fewer where it has fewer).
std::vector<int> firstCores(std::size_t count) {
    cpu_set_t own;
    CPU_ZERO(&own);
    std::vector<int> cores;
    if (::sched_getaffinity(0, sizeof own, &own) != 0) return {0};
    for (int core = 0; core < CPU_SETSIZE && cores.size() < count; ++core) {
        if (CPU_ISSET(core, &own)) cores.push_back(core);
    }
    return cores;
}

// The kernel compilers' claims folders in the temporary folder.
std::vector<std::string> claimsFolders(const fs::path& temporary) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(temporary, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with("lumivant-claims-")) found.push_back(name);
    }
    return found;
}

// A first start on two of a larger machine's cores (as under `taskset -c 0,1`, or in a container
// given two): the kernel compilers it starts are as many as two cores take, counted from the
// processors the program may use, not from the machine's (compilers for eight cores, sharing two,
// left the first picture's kernels waiting behind their starts). Each one started is the real
// helper beside the program, through a script that counts its starts.
TEST_F(ProgramRows, AColdStartOnTwoCoresStartsTheKernelCompilersOfTwoCores) {
    cores = firstCores(2);
    const fs::path started = root / "compilers-started";
    const fs::path counting = root / "counting-compiler";
    std::ofstream(counting) << "#!/bin/sh\necho $$ >> '" << started.string() << "'\nexec '"
                            << (program().parent_path() / "lumivant-kernels").string() << "' \"$@\"\n";
    fs::permissions(counting, fs::perms::owner_all);
    environment = {{"LUMIVANT_KERNEL_COMPILER", counting.string()}};
    launch(true, false);
    waitForWindowTitled("Please wait", 60s); // it may have come and gone already
    ASSERT_TRUE(waitWhileCompiling([&] { return !anyOtherWindowTitled("Please wait"); }, driverCache))
        << "the wait dialog stays";
    // The window goes once every compiler has compiled its share of the first picture: all have
    // started by then.
    std::istringstream starts(readFile(started));
    std::size_t count = 0;
    for (std::string line; std::getline(starts, line);)
        ++count;
    EXPECT_EQ(count, lumivant::kernelCompilerCount(cores.size()))
        << "kernel compilers started on " << cores.size() << " of the machine's " << ::sysconf(_SC_NPROCESSORS_ONLN)
        << " cores";
}

// A quit while the first start's kernel compilers run (an empty driver cache, the wait window up)
// leaves no claims folder of theirs in the temporary folder: every such exit left one for the next
// start to remove.
TEST_F(ProgramRows, AQuitWhileTheKernelCompilersRunLeavesNoClaimsFolder) {
    const fs::path temporary = root / "tmp";
    fs::create_directories(temporary);
    environment = {{"TMPDIR", temporary.string()}};
    launch(true, false);
    ASSERT_TRUE(waitUntil([&] { return !claimsFolders(temporary).empty(); }, kStartDeadline))
        << "no kernel compiler started";
    ASSERT_EQ(run->logText().find("GPU kernels compiled"), std::string::npos)
        << "the kernels were compiled before the quit";
    EXPECT_EQ(run->close(60s), std::optional<int>(0)) << run->logText();
    EXPECT_EQ(claimsFolders(temporary), std::vector<std::string>{});
}

// A first start whose building compiler dies before it built (killed as an out-of-memory kill does)
// while the others wait for their input ends: the others are released and build (with one core
// there is no other, and the program compiles itself), the wait window goes and the browser shows
// its picture; the log says which compiler ended how. A share the dead compiler left out is not
// recorded as prepared: the next start, its compilers whole, prepares again and ends.
TEST_F(ProgramRows, AFirstStartWhoseBuildingCompilerDiesEndsAndTheNextStartPreparesAgain) {
    cores = firstCores(2);
    ASSERT_TRUE(writePhotoJpeg(photos / "d0.jpg", 1200, 800, 43));
    const fs::path compiler = root / "builder-killed";
    std::ofstream(compiler) << "#!/bin/sh\ncase \" $* \" in *\" --build \"*) kill -KILL $$ ;; esac\nexec '"
                            << (program().parent_path() / "lumivant-kernels").string() << "' \"$@\"\n";
    fs::permissions(compiler, fs::perms::owner_all);
    environment = {{"LUMIVANT_KERNEL_COMPILER", compiler.string()}};
    launch(true);
    const auto preparationEnded = [&](std::size_t from) {
        const std::string log = run->logText();
        return log.find("kernels compile at first use:", from) != std::string::npos ||
               log.find("GPU kernels compiled:", from) != std::string::npos;
    };
    ASSERT_TRUE(waitWhileCompiling([&] { return preparationEnded(0); }, driverCache))
        << "the first start never ended; " << windowsShown() << "\n" << run->logText();
    EXPECT_TRUE(waitUntil([&] { return !anyOtherWindowTitled("Please wait"); }, kPictureDeadline))
        << "the wait window stays";
    const std::string firstStartsLog = run->logText();
    EXPECT_NE(firstStartsLog.find("kernel compiler 0 was ended by signal 9 (Killed) while it built the program"),
              std::string::npos)
        << firstStartsLog;
    EXPECT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(0))) > 20; }, kPictureDeadline))
        << "the browser shows no picture";
    ASSERT_EQ(run->close(60s), std::optional<int>(0)) << run->logText();

    const bool sharesLeftOut = firstStartsLog.find("kernels compile at first use:") != std::string::npos;
    const std::size_t secondStart = run->logText().size();
    relaunch(driverCache);
    if (sharesLeftOut) {
        EXPECT_TRUE(waitWhileCompiling([&] { return preparationEnded(secondStart); }, driverCache))
            << "the next start did not prepare what the first left out; " << run->logText().substr(secondStart);
        EXPECT_NE(run->logText().find("GPU kernels compiled:", secondStart), std::string::npos)
            << run->logText().substr(secondStart);
    } else { // the program compiled everything itself
        ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(0))) > 20; }, kPictureDeadline));
        EXPECT_EQ(run->logText().find("Compiling the first renders' GPU kernels", secondStart), std::string::npos)
            << run->logText().substr(secondStart);
    }
}

// --- A slider drag on a large raw file with a look ------------------------------------------------

// The raw "Exposure" dragged to the right across a 24 MP DNG with a film look: each frame the canvas
// shows is no darker than the one before (no older state comes back), and the frame after the
// release equals a fresh render of the final state (the image opened again).
TEST_F(ProgramRows, SliderDragOnALargeRawShowsNoOlderStateAndEndsRight) {
    user.prepare(photos);
    const fs::path raw = photos / "large.dng";
    ASSERT_TRUE(writeCameraDng(raw, 6000, 4000));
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
    reopenedRestsOn(canvas, *released, "the picture after the release is not the final state's");
    EXPECT_TRUE(escapeAsksNothing());
}

// --- An edited image opened again ---------------------------------------------------------------

// A frame of the canvas that shows the edit's film look rather than the file drawn unprocessed: a
// look's render lies 15-21 levels off the source, the source drawn unprocessed within a level.
bool showsTheLook(const QImage& frame, const QImage& source) {
    return differenceFromUnprocessed(frame, source) > 3 * kSameState;
}

// An edited image opened again shows its edit from its first frame: from the double click on, no
// frame of the canvas shows the file unprocessed, and the canvas comes to the film picture of the
// first visit. A 24 MP JPEG, whose load and film take seconds, left by each way out (Return
// applies, Esc closes the unchanged image without a question), then opened again.
TEST_F(ProgramRows, AnEditedImageOpenedAgainShowsItsEditFromItsFirstFrame) {
    const fs::path file = photos / "r0.jpg";
    user.prepare(photos);
    ASSERT_TRUE(writePhotoJpeg(file, 6000, 4000, 71));
    ASSERT_TRUE(storeLook(user, file, brandedPreset("cinema-night")));
    const QImage source(QString::fromStdString(file.string()));
    launch(false);
    ScreenWatch canvas(x(), screen::kCanvas);
    open(0);
    QImage filmed = restingRender(canvas, file, true);
    for (const std::uint32_t leave : {XK_Return, XK_Escape, XK_Return}) {
        SCOPED_TRACE(leave == XK_Return ? "left with Return" : "left with Escape");
        x().typeKey(leave);
        ASSERT_TRUE(waitUntil([&] { return !editorShown() && run->otherWindows().empty(); }, kPictureDeadline))
            << "the editor did not close";
        ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(0))) > 20; }, kPictureDeadline));
        canvas.clear();
        x().doubleClick(screen::cell(0));
        const bool reached = canvas.watchUntil(
            [&](const QImage& p) { return pictureDifference(p, filmed) <= kSameState; }, kPictureDeadline, 30ms);
        ASSERT_TRUE(reached) << "the reopened image never showed the film picture of its edit";
        int pictures = 0;
        for (std::size_t i = 0; i < canvas.frames().size(); ++i) {
            const QImage& frame = canvas.frames()[i].picture;
            if (!showsPicture(frame)) continue;
            ++pictures;
            if (showsTheLook(frame, source)) continue;
            ADD_FAILURE() << "frame " << i << " of " << canvas.frames().size() << " shows the image unprocessed";
            frame.save(QString::fromStdString(
                (lumivant::test::outputDir("program-rows") / ("unprocessed-frame-" + std::to_string(i) + ".png"))
                    .string()));
        }
        EXPECT_GT(pictures, 0);
        shot("reopened");
        filmed = restingRender(canvas, file, true);
    }
    EXPECT_TRUE(escapeAsksNothing());
}

// --- Stored pictures -----------------------------------------------------------------------------

// The names of the preview blobs the catalog's entries refer to (both slots).
std::set<std::string> referencedPreviews(const fs::path& catalog) {
    std::set<std::string> names;
    sqlite3* reader = nullptr;
    if (sqlite3_open_v2(catalog.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(reader, "SELECT preview1_blob_id, preview2_blob_id FROM entries", -1, &query, nullptr);
        while (query != nullptr && sqlite3_step(query) == SQLITE_ROW) {
            for (int column = 0; column < 2; ++column) {
                if (const unsigned char* text = sqlite3_column_text(query, column)) {
                    names.insert(reinterpret_cast<const char*>(text));
                }
            }
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(reader);
    return names;
}

// An image with a look whose grain is drawn afresh for each picture, opened and closed unchanged
// five times: the catalog's preview folder holds one picture, the one its entry refers to (each
// close stored another, unreferenced, and none is ever removed).
TEST_F(ProgramRows, AnImageClosedUnchangedAddsNoStoredPicture) {
    const fs::path file = photos / "g0.jpg";
    user.prepare(photos);
    ASSERT_TRUE(writePhotoJpeg(file, 1600, 1067, 17));
    ASSERT_TRUE(storeLook(user, file, brandedPreset("cinema-night")));
    launch(false);
    ScreenWatch canvas(x(), screen::kCanvas);
    for (int visit = 1; visit <= 5; ++visit) {
        SCOPED_TRACE("visit " + std::to_string(visit));
        open(0);
        restingRender(canvas, file, true);
        x().typeKey(XK_Return);
        ASSERT_TRUE(waitUntil([&] { return !editorShown() && run->otherWindows().empty(); }, kPictureDeadline))
            << "the editor did not close";
    }
    ASSERT_EQ(run->close(60s), std::optional<int>(0)) << run->outputText();
    run.reset();
    std::set<std::string> files;
    const fs::path previews = user.catalog().parent_path() / "blobs" / "previews";
    for (const auto& entry : fs::recursive_directory_iterator(previews)) {
        if (entry.path().extension() == ".webp") files.insert(entry.path().stem().string());
    }
    EXPECT_EQ(files.size(), 1u) << "pictures stored for an image closed unchanged";
    EXPECT_EQ(files, referencedPreviews(user.catalog())) << "stored pictures no entry refers to";
}

// The crop tool's "Perspective H" handle at 0, where the tools panel shows it as the editor opens.
const QPoint kPerspectiveHandle{1119, 335};

// An image closed with a perspective correction, which the catalog does not keep, opened again: it
// opens without the perspective, and from the double click on no frame of the canvas shows it (the
// stored picture had it, 4 levels from the perspective's picture, 21 from the edit's own).
TEST_F(ProgramRows, AnImageClosedWithAPerspectiveOpensAgainWithoutShowingIt) {
    const fs::path file = photos / "s0.jpg";
    user.prepare(photos);
    ASSERT_TRUE(writePhotoJpeg(file, 1600, 1067, 29));
    ASSERT_TRUE(storeLook(user, file, brandedPreset("cinema-night")));
    launch(false);
    ScreenWatch canvas(x(), screen::kCanvas);
    open(0);
    const QImage own = restingRender(canvas, file, true);
    // Dragged to its right end: the top corners move in by a tenth of the image.
    x().movePointer(kPerspectiveHandle);
    x().pressButton();
    for (int step = 1; step <= 10; ++step) {
        x().movePointer(kPerspectiveHandle + QPoint(12 * step, 0));
        x().sync();
        std::this_thread::sleep_for(30ms);
    }
    x().releaseButton();
    x().click(screen::kHistogramTitle); // the slider's number field lets the keyboard go
    x().typeKey(XK_Return);             // crop mode left, the correction kept
    const std::optional<QImage> corrected = canvas.waitForRest(
        [&](const QImage& p) { return showsPicture(p) && pictureDifference(p, own) > kVisibleChange; }, kRest,
        kPictureDeadline);
    if (!corrected) shot("no-perspective");
    ASSERT_TRUE(corrected) << "the perspective slider changed nothing";
    x().typeKey(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return !editorShown() && run->otherWindows().empty(); }, kPictureDeadline))
        << "the editor did not close";
    ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(0))) > 20; }, kPictureDeadline));
    // The picture closing stores (filmed after the close) is in the catalog.
    ASSERT_TRUE(waitUntil([&] { return !referencedPreviews(user.catalog()).empty(); }, kPictureDeadline))
        << "closing stored no picture";
    canvas.clear();
    x().doubleClick(screen::cell(0));
    ASSERT_TRUE(canvas.watchUntil([&](const QImage& p) { return pictureDifference(p, own) <= kSameState; },
                                  kPictureDeadline, 30ms))
        << "the reopened image never showed its edit without the perspective";
    int pictures = 0;
    for (std::size_t i = 0; i < canvas.frames().size(); ++i) {
        const QImage& frame = canvas.frames()[i].picture;
        if (!showsPicture(frame)) continue;
        ++pictures;
        const double fromCorrected = pictureDifference(frame, *corrected), fromOwn = pictureDifference(frame, own);
        if (fromCorrected >= fromOwn) continue;
        ADD_FAILURE() << "frame " << i << " of " << canvas.frames().size() << " shows the perspective ("
                      << fromCorrected << " levels from it, " << fromOwn << " from the edit it opens with)";
        frame.save(QString::fromStdString(
            (lumivant::test::outputDir("program-rows") / ("perspective-frame-" + std::to_string(i) + ".png")).string()));
    }
    EXPECT_GT(pictures, 0);
    EXPECT_TRUE(escapeAsksNothing());
}

// The stored filmed preview of the catalog entry of the file of this name (slot 2); empty when none.
std::string storedFilmedPreviewOf(const fs::path& catalog, const std::string& filename) {
    std::string blob;
    sqlite3* reader = nullptr;
    if (sqlite3_open_v2(catalog.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(reader, "SELECT preview2_blob_id FROM entries WHERE filename = ?", -1, &query, nullptr);
        sqlite3_bind_text(query, 1, filename.c_str(), -1, SQLITE_TRANSIENT);
        if (query != nullptr && sqlite3_step(query) == SQLITE_ROW) {
            if (const unsigned char* text = sqlite3_column_text(query, 0)) blob = reinterpret_cast<const char*>(text);
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(reader);
    return blob;
}

// An image closed with one look keeps that look's picture at hand for its next opening; given
// another look in the browser meanwhile (a paste), it opens again with the pasted look: from the
// double click on no frame of the canvas shows the look it was closed with, and the canvas comes to
// the pasted look's picture (as the same pixels with that look show it). A 24 MP JPEG, whose load
// and film take seconds, so that a picture shown first stays long enough to be seen.
TEST_F(ProgramRows, AnImageGivenAnotherEditWhileClosedNeverShowsThePictureOfTheEditBefore) {
    const fs::path file = photos / "e0.jpg", other = photos / "e1.jpg";
    user.prepare(photos);
    ASSERT_TRUE(writePhotoJpeg(file, 6000, 4000, 53));
    fs::copy_file(file, other);
    ASSERT_TRUE(storeLook(user, file, brandedPreset("cinema-night")));
    ASSERT_TRUE(storeLook(user, other, brandedPreset("classic-bw")));
    const QImage source(QString::fromStdString(file.string()));
    launch(false);
    ScreenWatch canvas(x(), screen::kCanvas);
    const auto closeEditor = [&] {
        x().typeKey(XK_Return);
        ASSERT_TRUE(waitUntil([&] { return !editorShown() && run->otherWindows().empty(); }, kPictureDeadline))
            << "the editor did not close";
    };
    open(1);
    const QImage pasted = restingRender(canvas, other, true); // the look pasted below
    ASSERT_NO_FATAL_FAILURE(closeEditor());
    open(0);
    const QImage before = restingRender(canvas, file, true);
    ASSERT_GT(pictureDifference(before, pasted), kVisibleChange) << "the two looks are too alike to tell";
    ASSERT_NO_FATAL_FAILURE(closeEditor());
    ASSERT_TRUE(waitUntil([&] { return !storedFilmedPreviewOf(user.catalog(), "e0.jpg").empty(); }, kPictureDeadline))
        << "closing stored no picture of the edit";

    select(1);
    x().typeKey(XK_c, kCtrl | kShift);
    select(0);
    x().typeKey(XK_v, kCtrl | kShift);
    // The pasted edit is saved, and with it the catalog lets the picture of the edit before go.
    ASSERT_TRUE(waitUntil([&] { return storedFilmedPreviewOf(user.catalog(), "e0.jpg").empty(); }, kPictureDeadline))
        << "the paste did not reach the catalog";

    canvas.clear();
    x().doubleClick(screen::cell(0));
    ASSERT_TRUE(canvas.watchUntil([&](const QImage& p) { return pictureDifference(p, pasted) <= kSameState; },
                                  kPictureDeadline, 30ms))
        << "the reopened image never showed the pasted look";
    int looks = 0;
    for (std::size_t i = 0; i < canvas.frames().size(); ++i) {
        const QImage& frame = canvas.frames()[i].picture;
        if (!showsPicture(frame) || !showsTheLook(frame, source)) continue; // the file drawn unprocessed
        ++looks;
        const double fromBefore = pictureDifference(frame, before), fromPasted = pictureDifference(frame, pasted);
        if (fromPasted < fromBefore) continue;
        ADD_FAILURE() << "frame " << i << " of " << canvas.frames().size() << " shows the look before the paste ("
                      << fromBefore << " levels from it, " << fromPasted << " from the pasted one)";
        frame.save(QString::fromStdString(
            (lumivant::test::outputDir("program-rows") / ("edit-before-frame-" + std::to_string(i) + ".png"))
                .string()));
    }
    EXPECT_GT(looks, 0);
    EXPECT_TRUE(escapeAsksNothing());
}

// --- The full-screen preview ---------------------------------------------------------------------

// Space opens the full-screen preview over three large JPEGs (each load takes seconds), and the
// keys typed in one burst with it, while the pictures load, all act in order: Right, Down, Up step
// to the second image, the third and back to the second (in the grid, Down and Up would move by
// a row and end on the first), and Escape (or Space) closes. The browser is back, showing the
// second image selected, and takes the next key (Right selects the third).
TEST_F(ProgramRows, PreviewKeysTypedWhilePicturesLoadAllActInOrder) {
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(writePhotoJpeg(photos / ("p" + std::to_string(i) + ".jpg"), 6000, 4000, 40 + i));
    }
    launch(false);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(i))) > 20; }, kPictureDeadline))
            << "cell " << i << " shows no picture";
    }
    // The cell whose name strip is drawn lightest: the selected one.
    const auto selectedCell = [](const QImage& screenshot) {
        int lightest = -1;
        double most = -1.0;
        for (int i = 0; i < 3; ++i) {
            const QRect strip = screen::cellFrame(i);
            double sum = 0;
            for (int y = strip.top(); y <= strip.bottom(); ++y)
                for (int x = strip.left(); x <= strip.right(); ++x) sum += qGray(screenshot.pixel(x, y));
            if (sum > most) {
                most = sum;
                lightest = i;
            }
        }
        return lightest;
    };
    ScreenWatch whole(x(), QRect(QPoint(0, 0), x().grab().size()));
    for (const std::uint32_t closing : {XK_Escape, XK_space}) {
        SCOPED_TRACE(closing == XK_Escape ? "closed with Escape" : "closed with Space");
        select(0);
        ASSERT_EQ(selectedCell(whole.now()), 0);
        const QImage tree = at(screen::kFolderTree);
        const auto browserOn = [&](const QImage& screenshot, int cell) {
            return blockDifference(screenshot.copy(screen::kFolderTree), tree) <= kSameState &&
                   selectedCell(screenshot) == cell;
        };
        whole.clear();
        x().startBurst();
        x().typeKey(XK_space);
        for (const std::uint32_t arrow : {XK_Right, XK_Down, XK_Up}) x().typeKey(arrow);
        x().typeKey(closing);
        x().endBurst();
        // The preview covers the screen while it is open: the browser that stays in view, with the
        // second cell selected, is the end.
        const std::optional<QImage> end =
            whole.waitForRest([&](const QImage& p) { return browserOn(p, 1); }, kRest, kPictureDeadline);
        if (!end) shot("never-back");
        ASSERT_TRUE(end) << "the browser never came back with the second image selected (the keys acted on cell "
                         << selectedCell(whole.now()) << ", or the preview stays)";
        EXPECT_TRUE(run->otherWindows().empty()) << "the preview stays open";
        x().typeKey(XK_Right);
        EXPECT_TRUE(whole.waitForRest([&](const QImage& p) { return browserOn(p, 2); }, 2s, kPictureDeadline))
            << "the browser does not take the next key";
    }
}

// Space, the closing key, Ctrl+A and Return typed in one burst while the program is held stopped,
// so that it meets them in one delivery, as a loaded machine does: the preview opens and closes,
// and the keys after the closing key are the browser's, which opens the editor with both images.
TEST_F(ProgramRows, KeysTypedAfterThePreviewsClosingKeyAreTheBrowsers) {
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(writePhotoJpeg(photos / ("k" + std::to_string(i) + ".jpg"), 1500, 1000, 50 + i));
    }
    launch(false);
    ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(1))) > 20; }, kPictureDeadline))
        << "the browser shows no pictures";
    select(0);
    const auto pid = static_cast<pid_t>(run->processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    x().startBurst();
    x().typeKey(XK_space);
    x().typeKey(XK_Escape);
    x().typeKey(XK_a, kCtrl);
    x().typeKey(XK_Return);
    x().endBurst();
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    const bool opened = waitUntil([&] { return editorShown() && !fullScreenPreview(); }, kPictureDeadline);
    if (!opened) shot("keys-lost");
    ASSERT_TRUE(opened) << "Ctrl+A and Return after the closing key did not open the editor"
                        << (fullScreenPreview() ? " (the preview stays)" : "");
    EXPECT_TRUE(waitUntil(
        [&] { return distinctColours(at(QRect(screen::filmstripCell(1) - QPoint(20, 20), QSize(40, 40)))) > 20; },
        kPictureDeadline))
        << "the editor opened without both images Ctrl+A selected";
}

// Under a window manager the open preview has the keyboard, so the keys typed right after its
// closing key are addressed to the preview's window: a busy program reads them only after it has
// closed the preview. They are handed to that window here once it is gone from the screen, as the
// server hands them; they are still the browser's, and open the editor.
TEST_F(ProgramRows, KeysAddressedToTheClosedPreviewAreTheBrowsers) {
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(writePhotoJpeg(photos / ("w" + std::to_string(i) + ".jpg"), 1500, 1000, 60 + i));
    }
    launch(false);
    ASSERT_TRUE(waitUntil([&] { return distinctColours(at(screen::cellThumbnail(1))) > 20; }, kPictureDeadline))
        << "the browser shows no pictures";
    select(0);
    x().typeKey(XK_space);
    std::optional<TopWindow> preview;
    ASSERT_TRUE(waitUntil([&] { return (preview = fullScreenPreview()).has_value(); }, kPictureDeadline))
        << "Space opened no preview";
    x().focus(preview->id);
    x().typeKey(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return !fullScreenPreview(); }, kPictureDeadline)) << "Escape did not close it";
    x().sendKeyTo(preview->id, XK_a, kCtrl);
    x().sendKeyTo(preview->id, XK_Return);
    const bool opened = waitUntil([&] { return editorShown(); }, kPictureDeadline);
    if (!opened) shot("keys-to-the-preview-lost");
    EXPECT_TRUE(opened) << "Ctrl+A and Return addressed to the closed preview did not open the editor";
}

} // namespace
