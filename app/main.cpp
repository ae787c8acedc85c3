// Process entry: brings the application up in a fixed order, runs the event loop and turns the
// failures it knows into a message box and exit code 1.
#include "app/AppStatus.h"
#include "app/BackgroundWork.h"
#include "app/BuildStamp.h"
#include "app/ExitWait.h"
#include "app/FirstPaintProbe.h"
#include "app/LargeMemory.h"
#include "app/LibraryThreads.h"
#include "app/Log.h"
#include "app/ParallelLoop.h"
#include "app/LumivantApp.h"
#include "app/Paths.h"
#include "app/Settings.h"
#include "app/StartUpTimers.h"
#include "app/UIStateStore.h"
#include "app/Version.h"
#include "app/WritableFolder.h"
#include "gpu/MemoryPool.h"
#include "gpu/opencl/DriverEnvironment.h"
#include "imaging/LargeMatAllocator.h"
#include "ui/MainWindow.h"
#include "ui/widgets/DeferredIconStyle.h"
#include "ui/widgets/StyleSheet.h"

#include "profiles/XmpToolkit.h"

#include <QFontDatabase>
#include <QMessageBox>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

namespace {

void showCritical(const QString& text) {
    try {
        lumivant::log(lumivant::levels::error, "[App]", text.toStdString());
    } catch (const std::exception&) {
        // The log itself may be what failed: the console still gets the text.
        std::cerr << text.toStdString() << std::endl;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Lumivant"), text, QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::NoButton);
    box.exec();
}

QString missingFilesMessage(const std::vector<std::string>& missing) {
    std::string text = "Required application files are missing.\n\nPlease reinstall Lumivant Desktop.\n\nMissing:\n";
    for (const std::string& path : missing) {
        text += path + "\n";
    }
    return QString::fromStdString(text);
}

// A data folder the program cannot write (a read-only home, a file in its place): the program runs
// on, with its log on the standard error, and says which folder and why.
void tellOfAnUnwritableDataFolder() {
    const std::string folder = lumivant::paths::appDataDir();
    const std::string why = lumivant::writable_folder_refusal(folder);
    if (why.empty()) {
        return;
    }
    const std::string text = "Lumivant cannot write in its folder " + folder + " (" + why +
                             "). Settings, edits and the log are not kept in this session.";
    lumivant::log(lumivant::levels::error, "[App]", text);
    lumivant::UIStateStore::instance().showNotification(text, lumivant::NoticeKind::notKept);
}

// Failures before the event loop are reported like those after it.
std::unique_ptr<lumivant::LumivantApp> constructApplication(int& argc, char** argv) {
    try {
        return std::make_unique<lumivant::LumivantApp>(argc, argv);
    } catch (const std::exception& e) {
        // The application object is gone with its constructor; a plain one shows the message.
        QApplication fallback(argc, argv);
        showCritical(QString::fromUtf8(e.what()));
        return nullptr;
    }
}

} // namespace

int main(int argc, char** argv) {
    // The driver's kernel folder and compile method are set in the environment while this is the
    // only thread: nothing may read the environment meanwhile.
    lumivant::opencl::prepare_driver_environment();
    // Before any other thread allocates: medium and large blocks are given back when freed.
    lumivant::set_heap_thresholds();
    // Before any OpenCV call: its loops then start no pool of their own.
    lumivant::route_library_loops();
    // Every background worker and the parallel loop's threads, made here by the main thread, once.
    lumivant::BackgroundWork::program();
    lumivant::start_parallel_loop_threads();
    // The GPU memory pool's idle release is a service of its own: made here too, never by the pool's
    // first user, which may be a lowered worker (a thumbnail's render), whose request is refused.
    lumivant::MemoryPool::instance();
    // Before the first image: large pixel buffers then fault in huge pages.
    lumivant::install_large_mat_allocator();
    // Started once with a lock function and never shut down: detached decoding threads may still
    // use it while the process exits.
    lumivant::xmp::ensureToolkitInitialised();
    lumivant::setBuildStamp(lumivant::executableBuildStamp());
    QApplication::setApplicationName(QStringLiteral("Lumivant"));

    std::unique_ptr<lumivant::LumivantApp> app = constructApplication(argc, argv);
    if (!app) {
        return 1;
    }

    // Before any widget: the menu bar's extension icon is read only once it is drawn.
    lumivant::installDeferredIconStyle();
    // Whatever the shared sheet holds now; the main window loads it and styles itself.
    app->setStyleSheet(lumivant::appStyleSheet());

    if (const std::vector<std::string> missing = lumivant::paths::requiredDirs(); !missing.empty()) {
        showCritical(missingFilesMessage(missing));
        return 1;
    }

    if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Roboto-Regular.ttf")) == -1) {
        lumivant::log(lumivant::levels::warning, "[App]", "Failed to load font!");
    }

    int exitCode = 0;
    std::unique_ptr<lumivant::MainWindow> window;
    try {
        window = std::make_unique<lumivant::MainWindow>();
        window->initialize();
        tellOfAnUnwritableDataFolder();
        // Files named on the command line are opened as the system's file-open requests are.
        for (const QString& path : QApplication::arguments().mid(1)) {
            window->acceptCommandLine(path.toStdString());
        }
        lumivant::installFirstPaintProbe(*window);
        lumivant::afterFirstPaint(*window, [] { lumivant::AppStatus::instance().startDeferredWork(); });
        window->show();
        lumivant::AppStatus::instance().showPendingGpuError();
        lumivant::scheduleDeferredStartUp();
        exitCode = QApplication::exec();
    } catch (const std::exception& e) {
        window.reset();
        showCritical(QString::fromUtf8(e.what()));
        exitCode = 1;
    }
    // Gone from the screen at once; its widgets go with the services' teardown, which only a
    // checker build runs, never on the exit's road (their destruction took most of the deadline on
    // a loaded machine).
    if (window) {
        window->hide();
    }
    // Saved before anything of the exit runs: the save at the settings' destruction comes last,
    // after every other service is gone.
    try {
        lumivant::Settings::instance().saveAll();
    } catch (const std::exception& e) {
        lumivant::log(lumivant::levels::error, "[App]", "Settings not saved at exit:", e.what());
    }
    exitCode = lumivant::finishBeforeExit(exitCode);
    window.reset();
    return exitCode;
}
