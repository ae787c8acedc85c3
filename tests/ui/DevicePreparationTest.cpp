// The application-wide device manager while the program of its device is prepared, the build held
// at a gate: the preferences' Processing page lists the devices and takes a device choice, the
// "Please wait" window is up meanwhile and closes when the build ends; a quit meanwhile leaves the
// event loop, lets the work waiting for the device go, and ends the process without waiting for
// the build. Each in a process of its own: the manager is made once per process.
#include "ui/SettingsDialog.h"
#include "ui/SettingsPages.h"

#include "app/Settings.h"
#include "gpu/GPULibraryCache.h"
#include "session/DeviceManager.h"
#include "ui/GpuCompileDialog.h"
#include "ui/widgets/ComboBox.h"

#include "ControlsTestSupport.h"
#include "support/ConsoleCapture.h"
#include "support/Gate.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace lumivant;

namespace {

// A program that is built once the test opens the gate; nothing is compiled for real.
struct HeldProgram {
    test::Gate gate;
    std::atomic<bool> built{false};
    std::atomic<int> builds{0};
};

class HeldProgramCache : public GPULibraryCache {
public:
    HeldProgramCache(const void* queue, HeldProgram& program) : GPULibraryCache(queue), program_(program) {}
    bool has_cache(const std::string&) const override { return program_.built.load(); }
    bool has_compiled_kernels(const std::string&) const override { return true; }
    bool compile_cache(const std::string&) const override {
        program_.gate.pass();
        ++program_.builds;
        program_.built = true;
        return true;
    }

private:
    HeldProgram& program_;
};

// The application-wide manager will prepare its device with this program; a fresh data home
// whose settings name no device, so the manager chooses one. The wait window follows it as
// start-up has it follow.
void holdTheApplicationsBuild(HeldProgram& program) {
    test::controlsApplication();
    static const rx::Disposable waitShown = GpuCompileDialog::showWhileDevicesPrepare();
    ::setenv("XDG_DATA_HOME", test::makeTempDir("device-preparation").c_str(), 1);
    Settings::instance().system.deviceId = std::string();
    DeviceManager::setPreparationHooks(
        [&program](const void* queue) { return std::make_unique<HeldProgramCache>(queue, program); }, {});
}

bool waitWindowUp() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<GpuCompileDialog*>(widget) != nullptr && widget->isVisible()) {
            return true;
        }
    }
    return false;
}

// Turns the events until `done` holds or a minute has passed.
template <typename Done>
bool turnEventsUntil(Done done) {
    QTimer tick; // wakes the wait for events below
    tick.start(10);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return done();
}

// The user opens the preferences on the Processing page while the application-wide manager's
// build is held, and picks the chosen device again. Gives 0 when every fact holds.
int preferencesDuringTheBuild() {
    ::alarm(120); // a program that stops is a failure, not a stuck run
    HeldProgram program;
    holdTheApplicationsBuild(program);
    test::ConsoleCapture console;
    struct Seen {
        bool opened = false;
        bool buildUnderWay = false;
        bool waitWindow = false;
        std::vector<std::string> listed;
        std::string current;
    } seen;
    // The user opens the preferences on the Processing page as soon as the program turns
    // to its events, and picks the chosen device again.
    QTimer::singleShot(0, [&] {
        GpuDeviceManager& manager = DeviceManager::instance();
        seen.buildUnderWay = !manager.buildDone();
        SettingsDialog dialog(nullptr, QStringLiteral("Processing"));
        dialog.show();
        ComboBox* combo = dialog.findChild<Section_GPU*>()->deviceCombo();
        for (int i = 0; i < combo->count(); ++i) {
            seen.listed.push_back(combo->itemText(i).toStdString());
        }
        seen.current = combo->currentText().toStdString();
        emit combo->activated(combo->currentIndex());
        seen.opened = true;
    });
    GpuDeviceManager& manager = DeviceManager::instance();
    const bool madeBeforeTheBuild = !manager.buildDone();
    const bool opened = turnEventsUntil([&] { return seen.opened; });
    program.gate.waitForWaiting(1);
    seen.waitWindow = turnEventsUntil([] { return waitWindowUp(); });
    const bool stillHeld = !manager.buildDone() && program.builds.load() == 0;

    program.gate.open();
    const bool ended = turnEventsUntil([&] { return manager.buildDone(); });
    QCoreApplication::sendPostedEvents(); // the closing is posted before the build counts as ended
    const bool windowAfter = waitWindowUp();

    std::vector<std::string> labels;
    for (const DeviceEntry& device : manager.devices()) {
        labels.push_back(device.label);
    }
    const std::string saved = Settings::instance().system.deviceId.get();
    const std::string log = console.text();
    const struct {
        const char* fact;
        bool holds;
    } facts[] = {
        {"making the manager returned before its build ended", madeBeforeTheBuild},
        {"the preferences opened during the build", opened && seen.buildUnderWay},
        {"the page lists every device", !labels.empty() && seen.listed == labels},
        {"the page shows the chosen device", !saved.empty() && seen.current == saved},
        {"the wait window is up during the build", seen.waitWindow},
        {"the page and the device choice did not wait for the build", opened && stillHeld},
        {"the build ended", ended},
        {"the wait window closed when it ended", !windowAfter},
        {"the second request found the program built", program.builds.load() == 1},
        {"the manager was never asked for while made", log.find("being made") == std::string::npos},
    };
    bool all = true;
    for (const auto& [fact, holds] : facts) {
        std::fprintf(stderr, "%s: %s\n", fact, holds ? "yes" : "NO");
        all = all && holds;
    }
    std::fprintf(stderr, "%s\n", all ? "every fact holds" : "a fact fails");
    std::fflush(nullptr);
    return all ? 0 : 1;
}

// The user closes the main window while the build is held and a render job waits for the device.
// Leaves as main does (quick_exit) while the build runs; gives 1 otherwise.
int quitDuringTheBuild() {
    ::alarm(120); // a quit that hangs is a failure, not a stuck run
    HeldProgram program; // never opened: a driver's build outlasting the program
    holdTheApplicationsBuild(program);
    QWidget mainWindow;
    mainWindow.show();
    std::atomic<bool> asked{false};
    const void* queue = &program; // anything but null until the job has its answer
    std::thread job;
    // Once the wait window is up and a render job waits for the device, the user closes
    // the main window.
    QTimer quit;
    QObject::connect(&quit, &QTimer::timeout, [&] {
        if (!job.joinable()) {
            job = std::thread([&] {
                asked = true;
                queue = DeviceManager::instance().commandQueue();
            });
        }
        if (asked.load() && waitWindowUp()) {
            quit.stop();
            mainWindow.close();
        }
    });
    quit.start(10);
    DeviceManager::instance();
    QApplication::exec(); // the wait window does not keep the program
    const bool idle = DeviceManager::stopPreparationForExit();
    job.join();
    std::fprintf(stderr, "left the event loop; build still running: %s; job given a queue: %s\n",
                 idle ? "no" : "yes", queue != nullptr ? "yes" : "no");
    std::fflush(nullptr);
    if (!idle) {
        std::quick_exit(0); // as main leaves while a build runs
    }
    return 1;
}

} // namespace

TEST(DevicePreparationDeathTest, PreferencesListTheDevicesDuringTheBuildAndTheWaitWindowClosesWhenItEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(preferencesDuringTheBuild()), ::testing::ExitedWithCode(0), "every fact holds");
}

TEST(DevicePreparationDeathTest, QuitDuringTheBuildLeavesWithoutWaitingForIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(quitDuringTheBuild()), ::testing::ExitedWithCode(0),
                "left the event loop; build still running: yes; job given a queue: no");
}
