/*
 * Runs the updater program beside the application, one at a time. startProfileUpdater claims
 * updaterRunning, sets up the launcher and returns without waiting; the launcher's callback
 * releases the flag, logs a bad exit code and posts the completion job to the GUI thread. There
 * profileUpdaterFinished resets the prompt, reloads the profiles and then publishes the UI state.
 */
#include "app/ProfileUpdater.h"

#include "app/AppStatus.h"
#include "app/Handover.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "app/UIStateStore.h"
#include "app/platform/Launcher.h"
#include "profiles/CoreAssetsManager.h"

#include <QCoreApplication>
#include <QWidget>

#include <atomic>
#include <exception>
#include <system_error>

namespace lumivant {

namespace {
constexpr std::string_view kProfileUpdaterTag = "[Core Tools]";
constexpr std::string_view kErrorLine = "Profile Updater error:";
constexpr std::string_view kSystemErrorLine = "Profile Updater system error:";

// One updater at a time: two would write the same stores and profile files.
std::atomic<bool> updaterRunning{false};

// Runs the job on the GUI thread in a later turn of the event loop.
void postCompletionJob(const std::function<void()>& job) {
    QObject* receiver = UIStateStore::instance().mainWindow;
    if (receiver == nullptr) {
        receiver = QCoreApplication::instance();
    }
    // An empty job is dropped here, so a caller may pass none.
    if (job) postTo(receiver, job);
}
} // namespace

std::vector<std::string> profileUpdaterArguments(const std::string& userDataFolder) {
    return {"-c", userDataFolder, "-l", "Lumivant Film Desktop", "-t", "Lumivant Desktop", "-p"};
}

bool startProfileUpdater(const std::string& program, const std::string& userDataFolder,
                         std::function<void()> completionJob) {
    bool expected = false;
    // Test and claim are one atomic step: of two calls at the same moment, only one goes on. A
    // flag left set would refuse every later start until the application is restarted.
    if (!updaterRunning.compare_exchange_strong(expected, true)) {
        log(levels::info, kProfileUpdaterTag, "Profile Updater is already running");
        return false;
    }
    try {
        platform::Launcher launcher;
        if (const Error error = launcher.set_program(program)) {
            // No callback is installed yet, so nothing else would release the flag.
            updaterRunning = false;
            log(levels::error, kProfileUpdaterTag, kErrorLine, error.message());
            return false;
        }
        launcher.set_arguments(profileUpdaterArguments(userDataFolder));
        launcher.set_callback([job = std::move(completionJob)](int, int exitCode) {
            // Released before the job is posted, so the job itself may start another updater.
            updaterRunning = false;
            if (exitCode != 0) {
                log(levels::error, kProfileUpdaterTag, kErrorLine, "the updater ended with exit code", exitCode);
            }
            // Posted whatever the exit code: profileUpdaterFinished reloads the catalogue after a
            // failed run too.
            postCompletionJob(job);
        });
        // Not waited for: the window keeps working while the updater downloads.
        if (const Error error = launcher.run(false)) {
            log(levels::error, kProfileUpdaterTag, kErrorLine, error.message());
            return false;
        }
        return true;
    } catch (const std::system_error& e) {
        log(levels::error, kProfileUpdaterTag, kSystemErrorLine, e.what());
    } catch (const std::exception& e) {
        log(levels::error, kProfileUpdaterTag, kErrorLine, e.what());
    } catch (...) {
        log(levels::error, kProfileUpdaterTag, kErrorLine, "Undefined");
    }
    // Only the handlers above lead here, since the try block itself ends in a return.
    updaterRunning = false;
    return false;
}

void profileUpdaterFinished() {
    AppStatus::instance().resetProfilePrompt();
    CoreAssetsManager::instance().init();
    UIStateStore::instance().publish();
}

void showWidget_ProfileUpdater() {
    // These handlers cover the lookups that make the arguments, which run before
    // startProfileUpdater enters its own try block.
    try {
        startProfileUpdater(paths::profileUpdaterPath(), CoreAssetsManager::instance().userDataFolder(),
                            profileUpdaterFinished);
    } catch (const std::exception& e) {
        log(levels::error, kProfileUpdaterTag, kErrorLine, e.what());
    } catch (...) {
        log(levels::error, kProfileUpdaterTag, kErrorLine, "Undefined");
    }
}

} // namespace lumivant
