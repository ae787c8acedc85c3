// The "Please wait" window of the GPU program build on a real X server (a private Xvfb): shown
// while the program builds, made by a manager that returns at once and leaves the thread to its
// events; not shown when the program is cached; closed after a build that throws, which is
// reported once; a request during a build is taken up after it; one window while the preparations
// of several managers run, until the last ends.
#include "app/ServiceConnections.h"
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "gpu/ClHelper.h"
#include "gpu/DeviceCache.h"
#include "gpu/GPULibraryCache.h"
#include "gpu/ProgramSource.h"
#include "gpu/opencl/Program.h"
#include "session/DeviceManager.h"
#include "session/ProcessingStatus.h"
#include "ui/GpuCompileDialog.h"
#include "ui/widgets/StyleSheet.h"

#include "support/ConsoleCapture.h"
#include "support/TestApplication.h"
#include "support/TestEnvironment.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace lumivant;

namespace {

namespace fs = std::filesystem;

// One X server and one application for the whole test program (Qt keeps its platform for life).
class XApplication : public ::testing::Environment {
public:
    void SetUp() override {
        server = std::make_unique<test::XvfbServer>("800x600x24");
        ASSERT_TRUE(server->running()) << "Xvfb did not start";
        server->becomeProcessDisplay();
        app = test::makeTestApplication<QApplication>("gpu-compile-dialog-test");
        loadAppStyleSheet(); // as the main window does before any device is prepared
        connectServices();   // as start-up: the application status, and the window follows the managers
    }
    void TearDown() override {
        app.reset();
        server.reset();
    }
    std::unique_ptr<test::XvfbServer> server;
    std::unique_ptr<QApplication> app;
};

const auto* const xApplication = ::testing::AddGlobalTestEnvironment(new XApplication);

// Every "Please wait" window that is shown, as it was at that moment.
class ShownDialogs : public QObject {
public:
    struct Shown {
        QPointer<GpuCompileDialog> dialog;
        QString title;
        QString message;
        bool staysOnTop = false;
        bool modal = true;
        QString styleClass;
        QString styleSheet;
    };
    ShownDialogs() { qApp->installEventFilter(this); }
    ~ShownDialogs() override { qApp->removeEventFilter(this); }
    std::vector<Shown> shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = dynamic_cast<GpuCompileDialog*>(watched)) {
                shown.push_back({dialog, dialog->windowTitle(), dialog->message(),
                                 dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint), dialog->isModal(),
                                 dialog->property("class").toString(), dialog->styleSheet()});
            }
        }
        return false;
    }
};

// The library's program cache, held back before it builds until the test lets it go (so the
// window can be looked at while the build is under way); or failing instead of building.
class HeldProgramCache : public GPULibraryCache {
public:
    HeldProgramCache(const void* queue, std::atomic<bool>* release, bool fail)
        : GPULibraryCache(queue), release_(release), fail_(fail) {}
    bool compile_cache(const std::string& source) const override {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (release_ != nullptr && !release_->load() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (fail_) {
            throw std::runtime_error("injected build failure");
        }
        return GPULibraryCache::compile_cache(source);
    }
    // Only the program build is watched here (the first renders' kernels: FirstRendersTest.cpp).
    bool has_compiled_kernels(const std::string&) const override { return true; }

private:
    std::atomic<bool>* release_;
    bool fail_;
};

class GpuCompileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", test::makeTempDir("compile-dialog").c_str(), 1);
        Settings::instance().system.deviceId = std::string();
        // An empty program cache that the device uses (PoCL, which keeps its own compiled
        // kernels, does not by itself): the first manager must build.
        opencl::set_program_cache_dir(test::makeTempDir("empty-program-cache").string());
        opencl::set_binary_cache(opencl::BinaryCache::on);
        pool = std::make_shared<gpu_device_cache>();
        ASSERT_FALSE(pool->get_device_list().empty()) << "an OpenCL device is needed";
    }
    void TearDown() override { opencl::set_binary_cache(opencl::BinaryCache::automatic); }

    std::shared_ptr<gpu_device_cache> pool;
};

// Turns the application's events until `done` holds (or ten minutes have passed): the build's end,
// then the window's closing posted before it, delivered.
template <typename Done>
bool turnEventsUntil(Done done) {
    QTimer tick; // wakes the wait for events below
    tick.start(10);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return done();
}

} // namespace

TEST(GpuCompileDialogDots, TicksShowTheirCountModuloTenAsFullStops) {
    GpuCompileDialog dialog;
    EXPECT_EQ(dialog.dots(), QString());
    const std::pair<int, const char*> cases[] = {{1, "."}, {9, "........."}, {10, ""}, {11, "."}, {23, "..."}};
    for (const auto& [ticks, dots] : cases) {
        while (dialog.tickCount() < ticks) {
            dialog.tick();
        }
        EXPECT_EQ(dialog.dots(), QString::fromLatin1(dots)) << ticks << " ticks";
    }
}

TEST_F(GpuCompileDialogTest, BuildShowsTheWindowWhileEventsGoOnAndTheNextStartShowsNone) {
    ShownDialogs watcher;
    std::atomic<bool> release{false};
    QString screenshot;
    int dotsAtScreenshot = -1;
    // Once the window has shown its first full stop, its picture is taken and the build goes on.
    QTimer looker;
    looker.setInterval(20);
    QObject::connect(&looker, &QTimer::timeout, [&] {
        if (release.load() || watcher.shown.empty() || !watcher.shown.back().dialog) {
            return;
        }
        GpuCompileDialog* dialog = watcher.shown.back().dialog;
        if (dialog->dots() != QStringLiteral(".")) {
            return;
        }
        const fs::path folder = lumivant::test::outputDir("gpu-compile-dialog");
        screenshot = QString::fromStdString((folder / "gpu-compile-dialog.png").string());
        QGuiApplication::primaryScreen()->grabWindow(0).save(screenshot);
        dotsAtScreenshot = static_cast<int>(dialog->dots().size());
        release = true;
    });
    looker.start();
    // A timer of the calling thread, counting while the build runs.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);

    QElapsedTimer elapsed;
    elapsed.start();
    GpuDeviceManager manager(
        pool, [&](const void* queue) { return std::make_unique<HeldProgramCache>(queue, &release, false); });
    EXPECT_FALSE(manager.buildDone()) << "made before its program: the build is held";
    EXPECT_FALSE(manager.devices().empty()) << "the devices are listed at once";
    ASSERT_TRUE(turnEventsUntil([&] { return manager.buildDone(); }));
    const qint64 waited = elapsed.elapsed();
    ticker.stop();
    looker.stop();
    ASSERT_EQ(watcher.shown.size(), 1u);
    const auto& shown = watcher.shown.front();
    EXPECT_EQ(shown.title, QStringLiteral("Please wait"));
    EXPECT_EQ(shown.message, QStringLiteral("Please wait while Lumivant prepares GPU cache"));
    EXPECT_TRUE(shown.staysOnTop);
    EXPECT_FALSE(shown.modal);
    EXPECT_EQ(shown.styleClass, QStringLiteral("dialog"));
    EXPECT_FALSE(shown.styleSheet.isEmpty()) << "the application style sheet";
    EXPECT_EQ(shown.styleSheet, appStyleSheet());
    EXPECT_TRUE(shown.dialog.isNull()) << "the window is gone after the build";
    EXPECT_EQ(dotsAtScreenshot, 1);
    EXPECT_TRUE(manager.buildDone());
    // The window was up for over a second: a timer of 20 ms kept firing all along (a quarter of
    // its ticks at least, as a loaded machine delays them; a held event loop fires none).
    EXPECT_GE(waited, 1000);
    EXPECT_GE(ticks, static_cast<int>(waited / 20 / 4)) << waited << " ms";

    ASSERT_FALSE(screenshot.isEmpty());
    const QImage image(screenshot);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 4) << "the screenshot shows the window and its text: " << screenshot.toStdString();

    // The binary is cached now: the next start builds nothing and shows no window.
    std::string source;
    embeddedKernelSource(source);
    const void* queue = manager.commandQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_TRUE(GPULibraryCache(queue).has_cache(source));
    manager.releaseCommandQueue(queue);
    int builds = 0;
    GpuDeviceManager again(pool, [&](const void* q) {
        ++builds;
        return std::make_unique<HeldProgramCache>(q, nullptr, true);
    });
    EXPECT_TRUE(again.buildDone()) << "nothing to prepare";
    turnEventsUntil([] { return true; });
    EXPECT_EQ(watcher.shown.size(), 1u) << "no window on a warm start";
    EXPECT_EQ(builds, 1) << "one check of the cache, no build";

    // A driver that keeps its own compiled kernels has no program built ahead, even from an empty
    // program cache; once its cache holds the first renders' kernels, nothing is compiled ahead
    // either, and no window shows.
    opencl::set_binary_cache(opencl::BinaryCache::automatic);
    opencl::set_program_cache_dir(test::makeTempDir("empty-program-cache").string());
    const void* device =
        pool->get_device(static_cast<std::uint64_t>(again.devices()[again.savedDeviceIndex()].deviceId));
    ASSERT_NE(device, nullptr);
    if (opencl::driver_caches_kernels(static_cast<const clHelper::Device*>(device)->id)) {
        GpuDeviceManager driverCached(pool);
        turnEventsUntil([&] { return driverCached.buildDone(); });
        EXPECT_FALSE(driverCached.lastPreparation().programBuilt);
        const std::size_t windows = watcher.shown.size();
        GpuDeviceManager warmDriver(pool);
        turnEventsUntil([&] { return warmDriver.buildDone(); });
        EXPECT_EQ(watcher.shown.size(), windows) << "no window where the driver's cache holds the kernels";
        EXPECT_FALSE(warmDriver.lastPreparation().programBuilt);
        EXPECT_FALSE(warmDriver.lastPreparation().kernelsCompiled);
    }
}

TEST_F(GpuCompileDialogTest, BuildThatThrowsClosesTheWindowAndReportsOnce) {
    int reports = 0;
    std::string reported;
    const ProcessingStatusHooks previous = ProcessingStatus::install({.reportGpuError = [&](const std::string& text) {
        ++reports;
        reported = text;
    }});
    ShownDialogs watcher;
    test::ConsoleCapture console;
    QElapsedTimer elapsed;
    elapsed.start();
    GpuDeviceManager manager(
        pool, [](const void* queue) { return std::make_unique<HeldProgramCache>(queue, nullptr, true); });
    EXPECT_TRUE(turnEventsUntil([&] { return manager.buildDone(); }));
    const qint64 waited = elapsed.elapsed();
    ProcessingStatus::install(previous);

    EXPECT_LT(waited, 20000);
    ASSERT_EQ(watcher.shown.size(), 1u);
    EXPECT_TRUE(watcher.shown.front().dialog.isNull()) << "the window closed";
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(reported, "A GPU operation error has occurred.");
    EXPECT_NE(console.text().find("*ERROR* [Device Man] GPU program build failed: injected build failure"),
              std::string::npos)
        << console.text();

    // The queue came back: the pool hands it out again.
    const void* queue = manager.commandQueue();
    EXPECT_NE(queue, nullptr);
    manager.releaseCommandQueue(queue);
}

namespace {
// A program cache whose binary exists once a build has run; its build waits for the test's word.
struct ScriptedProgram {
    std::atomic<bool> cached{false};
    std::atomic<bool> release{false};
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    std::atomic<int> builds{0};
};

class ScriptedProgramCache : public GPULibraryCache {
public:
    ScriptedProgramCache(const void* queue, ScriptedProgram& program) : GPULibraryCache(queue), program_(program) {}
    bool has_cache(const std::string&) const override { return program_.cached.load(); }
    bool has_compiled_kernels(const std::string&) const override { return true; }
    bool compile_cache(const std::string&) const override {
        const int now = ++program_.running;
        program_.mostRunning = std::max(program_.mostRunning.load(), now);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!program_.release.load() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ++program_.builds;
        program_.cached = true;
        --program_.running;
        return true;
    }

private:
    ScriptedProgram& program_;
};
} // namespace

TEST_F(GpuCompileDialogTest, RequestDuringABuildIsTakenUpAfterItInsteadOfBuildingAgain) {
    ScriptedProgram program;
    program.cached = true; // construction finds the program
    GpuDeviceManager manager(pool,
                             [&](const void* queue) { return std::make_unique<ScriptedProgramCache>(queue, program); });
    program.cached = false;
    ShownDialogs watcher;

    manager.buildKernelCache();
    EXPECT_FALSE(manager.buildDone());
    // While the first build runs, the user asks again (as a click in the preferences would): the
    // request returns at once and is taken up once the build has ended.
    manager.buildKernelCache();
    EXPECT_EQ(program.builds.load(), 0);
    EXPECT_FALSE(manager.buildDone());
    program.release = true;
    ASSERT_TRUE(turnEventsUntil([&] { return manager.buildDone(); }));

    EXPECT_EQ(program.builds.load(), 1) << "the second request found the first one's program";
    EXPECT_EQ(program.mostRunning.load(), 1);
    ASSERT_EQ(watcher.shown.size(), 1u);
    EXPECT_TRUE(watcher.shown.front().dialog.isNull()) << "the window closed";
}

TEST_F(GpuCompileDialogTest, OneWindowStaysWhileAnyManagersPreparationRuns) {
    ScriptedProgram first;
    ScriptedProgram second;
    first.cached = second.cached = true; // construction finds the programs
    GpuDeviceManager one(pool, [&](const void* queue) { return std::make_unique<ScriptedProgramCache>(queue, first); });
    GpuDeviceManager other(pool,
                           [&](const void* queue) { return std::make_unique<ScriptedProgramCache>(queue, second); });
    first.cached = second.cached = false;
    ShownDialogs watcher;

    one.buildKernelCache();
    other.buildKernelCache();
    ASSERT_TRUE(turnEventsUntil([&] { return first.running.load() == 1 && second.running.load() == 1; }));
    ASSERT_EQ(watcher.shown.size(), 1u) << "one window for both";
    first.release = true;
    ASSERT_TRUE(turnEventsUntil([&] { return one.buildDone(); }));
    EXPECT_FALSE(watcher.shown.front().dialog.isNull()) << "the window went while the other manager prepares";
    second.release = true;
    ASSERT_TRUE(turnEventsUntil([&] { return other.buildDone(); }));
    EXPECT_TRUE(watcher.shown.front().dialog.isNull()) << "the window stayed after both ended";
    EXPECT_EQ(watcher.shown.size(), 1u);
}

namespace {

// A main window that counts the close requests it is given.
class CountedCloses : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closes;
        QWidget::closeEvent(event);
    }
};

} // namespace

// The window's own closing once the preparation ends is the program's, not a person's close
// request: the main window is not asked to close. (Taken for one, every cold start would quit.)
TEST_F(GpuCompileDialogTest, TheWindowsOwnClosingAtTheEndLeavesTheMainWindowOpen) {
    ShownDialogs watcher;
    CountedCloses mainWindow;
    mainWindow.show();
    QWidget* const before = std::exchange(UIStateStore::instance().mainWindow, &mainWindow);
    std::atomic<bool> release{false};
    GpuDeviceManager manager(
        pool, [&](const void* queue) { return std::make_unique<HeldProgramCache>(queue, &release, false); });
    ASSERT_TRUE(turnEventsUntil([&] { return !watcher.shown.empty(); })) << "no window while the build is held";
    release = true;
    ASSERT_TRUE(turnEventsUntil([&] { return manager.buildDone() && watcher.shown.front().dialog.isNull(); }));
    EXPECT_EQ(mainWindow.closes, 0) << "the window's own closing asked the main window to close";
    EXPECT_TRUE(mainWindow.isVisible());
    UIStateStore::instance().mainWindow = before;
}
