#include "app/AppStatus.h"

#include "app/BackgroundWork.h"
#include "app/Handover.h"
#include "app/Log.h"
#include "app/ServiceConnections.h"
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "app/Version.h"
#include "catalog/PreviewEdits.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "gpu/opencl/DriverCacheFolder.h"
#include "overscan/PatchRepository.h"
#include "profiles/CoreAssetsManager.h"
#include "session/DeviceManager.h"
#include "state/presets/PresetsManager.h"
#include "ui/Dialogs.h"

#include <QCoreApplication>
#include <QWidget>

#include <utility>

namespace lumivant {

namespace {
constexpr std::string_view kBanner = "*  *  *  *  *  *  *  *  *  *  *  *  *";
constexpr const char* kNoGpuMessage =
    "No GPU device selected.\n\nGo to Preferences and select a GPU.\n\nNote: Most powerful GPU should be "
    "selected.\nRestart of Lumivant plugin may be required.";

// Sets the flag when it is false; true for the one caller that set it.
bool raiseOnce(std::atomic<bool>& flag) {
    bool expected = false;
    return flag.compare_exchange_strong(expected, true);
}
} // namespace

AppStatus& AppStatus::instance() {
    static AppStatus status;
    return status;
}

void AppStatus::startUp() {
    const std::string version = appVersionString();
    const std::string stamp = buildStamp();
    logBanner(kBanner);
    log(levels::info, "[Integrity]", "Initializing app version", version, stamp);

    // The lifecycle file records the running version before any settings file is read.
    Settings& settings = Settings::instance();
    settings.saveRunningVersion(appVersionNumber(), appVersionSuffix());

    // Thumbnails of files without an edit of their own show the raw tone of the catalog's edit. The
    // catalog opens with the browser's model, as the window builds its browser, not before.
    installApplicationCatalogEditLookup();

    settings.loadAll();

    connectServices();
    CoreAssetsManager::instance().init();

    // The presets manager loads every preset folder on its first use: at the latest here.
    PresetsManager::instance();
    UIStateStore::instance().repairPresetIndexes();
}

void AppStatus::startDeferredWork() {
    // The damage repository lists its kinds (the repository is built once, under its own lock);
    // the built-in images, a fifth of a second of decoding, are decoded when a damage stage first
    // asks for one (the device's preparation draws damage among its first renders).
    BackgroundWork::program().start("[App] damage kinds", [](std::stop_token) { init_patch_repository(); });
    // Listing the GPU devices loads the OpenCL driver (PoCL brings LLVM) on a job; the manager is
    // then made on the GUI thread, where it may write the settings, and prepares the device on a
    // job of its own.
    DeviceManager::startMaking();
    BackgroundWork::program().start("[App] driver cache notice", [](std::stop_token) {
        // The driver's folder was checked first thing in main: a replaced one is told once.
        QCoreApplication* app = QCoreApplication::instance();
        if (std::string notice = opencl::driver_cache_folder_notice(opencl::ensure_driver_cache_folder());
            app != nullptr && !notice.empty()) {
            postTo(app, [notice = std::move(notice)] { UIStateStore::instance().showNotification(notice); });
        }
    });
}

bool AppStatus::hasGpuDevice() const { return DeviceManager::instance().hasSavedDevice(); }

bool AppStatus::gpuDevicePreparing() const { return !DeviceManager::instance().buildDone(); }

bool AppStatus::hasFilmProfiles() const { return CoreAssetsManager::instance().hasFilmProfiles(); }

bool AppStatus::canProcess() const { return !gpuErrorReported_.load() && hasGpuDevice() && hasFilmProfiles(); }

bool AppStatus::checkProcessingReady() {
    if (gpuErrorReported_.load()) {
        return false;
    }
    if (!hasGpuDevice()) {
        if (raiseOnce(noGpuMessageShown_)) {
            showErrorDialog(QString::fromUtf8(kNoGpuMessage));
        }
        return false;
    }
    if (!hasFilmProfiles()) {
        if (raiseOnce(profilePromptIssued_) && askFilmProfilesUpdate()) {
            CommandManager::instance().execute(ck::global::ShowUpdateProfiles, CommandArgs{});
        }
        return false;
    }
    // The caller asks again later: work started now would only wait for the device.
    return !gpuDevicePreparing();
}

void AppStatus::reportGpuError(const std::string& text) {
    if (!raiseOnce(gpuErrorReported_)) {
        return;
    }
    log(levels::error, "[App]", "GPU error:", text);
    queueGpuError(text);
}

void AppStatus::reportMemoryError(const std::string& text) {
    if (!raiseOnce(memoryErrorReported_)) {
        return;
    }
    log(levels::error, "[App]", "Memory error:", text);
    queueGpuError(text);
}

void AppStatus::reportProfileError(const std::string& text) {
    postToApplication([text] { UIStateStore::instance().showNotification(text); });
}

void AppStatus::queueGpuError(const std::string& text) {
    // The dialog belongs to the GUI thread; the application object lives there.
    postToApplication([this, text] { presentGpuError(text); });
}

void AppStatus::presentGpuError(const std::string& text) {
    QWidget* window = UIStateStore::instance().mainWindow;
    if (window == nullptr) {
        // Shown by showPendingGpuError once the main window is there.
        pendingGpuErrors_.push_back(text);
        return;
    }
    postTo(window, [text] { showErrorDialog(QString::fromStdString(text)); });
}

void AppStatus::showPendingGpuError() {
    const std::vector<std::string> texts = std::exchange(pendingGpuErrors_, {});
    for (const std::string& text : texts) {
        presentGpuError(text);
    }
}

void AppStatus::resetProfilePrompt() { profilePromptIssued_.store(false); }

} // namespace lumivant
