// The built program on a real X server (a private Xvfb): it starts, shows its window, logs its
// start-up in order and exits cleanly when the window is closed; without its required bundle
// folders it shows the missing-files box and exits with code 1 before any window is built.
#include "app/Settings.h"

#include "SettingsTestSupport.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QSet>

#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <filesystem>


namespace fs = std::filesystem;
using namespace lumivant;

namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string output;
    std::string log;
    fs::path screenshot;
};

class StartupProcess : public test::DataHomeTest {
protected:
    void SetUp() override {
        DataHomeTest::SetUp();
        // No update request may leave the machine: the automatic check is off.
        Settings seeded;
        seeded.system.checkForUpdatesAutomatically = false;
        seeded.save();
    }

    // `mapsCopy`: where the driver copies the program's memory map once the window is painted.
    ProgramRun runUnderX(const fs::path& program, const std::string& windowTitle, const fs::path& mapsCopy = {}) {
        ProgramRun run;
        run.screenshot = dataHome / "screenshot.png";
        const test::XvfbServer server("1280x800x24");
        EXPECT_TRUE(server.running()) << "Xvfb did not start";
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(server.name()));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (!mapsCopy.empty()) {
            environment.insert(QStringLiteral("LUMIVANT_X11_DRIVER_MAPS"), QString::fromStdString(mapsCopy.string()));
        }
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(LUMIVANT_X11_DRIVER),
                      {QString::fromStdString(run.screenshot.string()), QString::fromStdString(windowTitle),
                       QString::fromStdString(program.string())});
        EXPECT_TRUE(process.waitForFinished(900000));
        run.exitCode = process.exitCode();
        run.output = process.readAll().toStdString();
        run.log = test::readText(dataHome / "lumivant" / "com.lumivant.desktop" / "logs" / "lumivant.log");
        return run;
    }
};

// The lines appear in this order (other lines may come between).
void expectInOrder(const std::string& text, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const std::string& line : lines) {
        const std::size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line << "\n" << text;
        at = found + line.size();
    }
}

// A screenshot that shows something: more than a handful of distinct colours.
int distinctColours(const fs::path& png) {
    QImage image(QString::fromStdString(png.string()));
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            colours.insert(image.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

// The stamp the build generated for the executable ("Wed 02/25/2026  7:04:09.57").
std::string generatedBuildStamp() {
    const std::string source = test::readText(LUMIVANT_BUILD_STAMP_SOURCE);
    const std::string opening = "return \"";
    const auto start = source.find(opening);
    if (start == std::string::npos) {
        return {};
    }
    const auto from = start + opening.size();
    return source.substr(from, source.find('"', from) - from);
}

TEST_F(StartupProcess, StartsShowsItsWindowLogsInOrderAndExitsCleanly) {
    const ProgramRun run = runUnderX(fs::path(LUMIVANT_EXECUTABLE), "Lumivant");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string banner = "*  *  *  *  *  *  *  *  *  *  *  *  *";
    const std::string stamp = generatedBuildStamp();
    ASSERT_FALSE(stamp.empty());
    // The version line carries the stamp the executable was built with.
    expectInOrder(run.log,
                  {banner, "INFO [App] Lumivant app constructing", banner,
                   "INFO [Integrity] Initializing app version 1.0.0-beta3 " + stamp, "INFO [Settings] Loading settings",
                   "INFO [Core Assets] Init user with com.lumivant.desktop.v7", "INFO [Window] Initialize",
                   "INFO [App] Exit with code 0"});
    EXPECT_EQ(run.log.find("*ERROR* [App]"), std::string::npos) << run.log;
    EXPECT_EQ(run.output.find("Failed to load font!"), std::string::npos) << "Roboto is among the resources";
    ASSERT_TRUE(fs::exists(run.screenshot));
    EXPECT_GT(distinctColours(run.screenshot), 3) << "the screenshot shows no window or no menu bar";
    // Without a stored geometry the window covers the screen's area inset by 50 px on every side,
    // in the sheet's underlay colour (then at least 1200 px wide).
    const QImage shot(QString::fromStdString(run.screenshot.string()));
    const QColor underlay(28, 28, 28);
    for (const QPoint inside : {QPoint(51, 400), QPoint(1228, 748), QPoint(640, 400)}) {
        EXPECT_EQ(QColor(shot.pixel(inside)), underlay) << inside.x() << "," << inside.y();
    }
    for (const QPoint outside : {QPoint(48, 400), QPoint(1260, 400), QPoint(640, 751)}) {
        EXPECT_NE(QColor(shot.pixel(outside)), underlay) << outside.x() << "," << outside.y();
    }

    // The running version went into the lifecycle file.
    const std::string lifecycle = test::readText(dataHome / "lumivant" / "com.lumivant.desktop" / "lifecycle.json");
    EXPECT_NE(lifecycle.find("\"1.0.0\""), std::string::npos) << lifecycle;
    EXPECT_NE(lifecycle.find("\"-beta3\""), std::string::npos) << lifecycle;
}

// The image codecs bring about 130 libraries of their own (GDAL and its kin): they are opened on
// first use, never loaded with the program before its first window; so is Qt Network (the update
// check's module), and OpenCV's calibration library is not used at all.
TEST_F(StartupProcess, TheProgramLoadsWithoutTheImageCodecsLibraries) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1")); // list, do not run
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(LUMIVANT_EXECUTABLE), {});
    ASSERT_TRUE(process.waitForFinished(60000));
    const std::string libraries = process.readAllStandardOutput().toStdString();
    ASSERT_NE(libraries.find("libQt6Widgets"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libopencv_imgcodecs"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libgdal"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libQt6Network"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libopencv_calib3d"), std::string::npos) << libraries;
}

// Libraries only a later feature needs are opened by that feature: Qt Network by the update check,
// which is off here; OpenCV's calibration library (with its feature library) by nothing. Neither is
// in the program's memory once its window is painted (nor linked to it: the test above).
TEST_F(StartupProcess, ThePaintedWindowHasNotLoadedTheNetworkOrCalibrationLibraries) {
    const fs::path mapsCopy = dataHome / "maps.txt";
    const ProgramRun run = runUnderX(fs::path(LUMIVANT_EXECUTABLE), "Lumivant", mapsCopy);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string maps = test::readText(mapsCopy);
    ASSERT_NE(maps.find("libQt6Widgets"), std::string::npos) << maps;
    EXPECT_GT(distinctColours(run.screenshot), 3) << "the window was painted";
    for (const char* lazy : {"libQt6Network", "libopencv_calib3d", "libopencv_features2d"}) {
        EXPECT_EQ(maps.find(lazy), std::string::npos) << lazy;
    }
}

TEST_F(StartupProcess, MissingIccFolderShowsTheBoxAndExitsWithOneBeforeAnyWindow) {
    // A copy of the program beside a bundle that has resources and configuration but no ICC folder.
    const fs::path bundle = dataHome / "bundle";
    fs::create_directories(bundle / "Contents" / "Resources" / "config");
    fs::copy_file(fs::path(LUMIVANT_EXECUTABLE), bundle / "lumivant");

    const ProgramRun run = runUnderX(bundle / "lumivant", "Lumivant");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string message = "Required application files are missing.\n\nPlease reinstall Lumivant Desktop.\n\n"
                                "Missing:\n" + (bundle / "Contents" / "Resources" / "icc").string() + "\n";
    EXPECT_NE(run.log.find("*ERROR* [App] " + message), std::string::npos) << run.log;
    // Only the ICC folder is listed.
    EXPECT_EQ(run.log.find("Resources/config\n"), std::string::npos) << run.log;
    // Start-up ran, the window never did.
    EXPECT_NE(run.log.find("Initializing app version"), std::string::npos);
    EXPECT_EQ(run.log.find("[Window] Initialize"), std::string::npos) << run.log;
    EXPECT_TRUE(fs::exists(run.screenshot)) << "the box was shown";
}

TEST_F(StartupProcess, AllRequiredFoldersMissingAreListedInOrder) {
    const fs::path bundle = dataHome / "bare";
    fs::create_directories(bundle);
    fs::copy_file(fs::path(LUMIVANT_EXECUTABLE), bundle / "lumivant");

    const ProgramRun run = runUnderX(bundle / "lumivant", "Lumivant");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const fs::path resources = bundle / "Contents" / "Resources";
    EXPECT_NE(run.log.find("Missing:\n" + resources.string() + "\n" + (resources / "icc").string() + "\n" +
                           (resources / "config").string() + "\n"),
              std::string::npos)
        << run.log;
}

// A home that cannot be written (here the data home is a plain file: no folder can be made below
// it) stopped the start with "Failed to open log file" and nothing else. The program starts, its log
// on the standard error, and tells which folder cannot be written and why.
TEST_F(StartupProcess, AnUnwritableHomeStartsWithTheLogOnStandardErrorAndNamesTheFolder) {
    const fs::path blocked = dataHome / "not-a-folder";
    test::writeText(blocked, "file");
    ::setenv("XDG_DATA_HOME", blocked.c_str(), 1);
    const ProgramRun run = runUnderX(fs::path(LUMIVANT_EXECUTABLE), "Lumivant");
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const fs::path appData = blocked / "lumivant" / "com.lumivant.desktop";
    EXPECT_NE(run.output.find("Failed to open log file " + (appData / "logs" / "lumivant.log").string() +
                              ": Not a directory; the log goes to the standard error"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("*ERROR* [App] Lumivant cannot write in its folder " + appData.string() +
                              " (cannot make the folder: Not a directory). Settings, edits and the log are not "
                              "kept in this session."),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("INFO [Window] Initialize"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::exists(run.screenshot)) << "the window was shown";
    EXPECT_EQ(test::readText(blocked), "file");
}

TEST_F(StartupProcess, StartsWithDeeplyNestedSettingsFilesAndKeepsThem) {
    // 300,000 "[" overflowed the parser's stack before any window showed. A damaged settings
    // file brings the update check back on: whether its 5 s timer runs out before the window is
    // closed depends on the machine's load, and either way its request cannot leave through the
    // proxy.
    ::setenv("https_proxy", "http://127.0.0.1:9", 1);
    ::setenv("http_proxy", "http://127.0.0.1:9", 1);
    const fs::path appData = dataHome / "lumivant" / "com.lumivant.desktop";
    const std::string deep(300'000, '[');
    struct Case {
        const char* file;
        const char* logged;
    };
    for (const Case& c : {Case{"settings.json", "INFO [Settings] Settings loading error"},
                          Case{"favorites.json", "WARNING [Settings] Favorites file loading error"}}) {
        SCOPED_TRACE(c.file);
        fs::remove_all(appData);
        fs::create_directories(appData);
        Settings seeded;
        seeded.system.checkForUpdatesAutomatically = false;
        seeded.save();
        test::writeText(appData / c.file, deep);
        const ProgramRun run = runUnderX(fs::path(LUMIVANT_EXECUTABLE), "Lumivant");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.log.find(c.logged), std::string::npos) << run.log;
        EXPECT_NE(run.log.find("nested too deeply"), std::string::npos) << run.log;
        EXPECT_NE(run.log.find("INFO [Window] Initialize"), std::string::npos) << run.log;
        EXPECT_EQ(test::readText(appData / (std::string(c.file) + ".bad")), deep);
    }
    ::unsetenv("https_proxy");
    ::unsetenv("http_proxy");
}

} // namespace
