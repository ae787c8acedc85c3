#include "session/DeviceManager.h"

#include "app/Log.h"
#include "app/Settings.h"
#include "gpu/ClHelper.h"
#include "gpu/DeviceCache.h"
#include "gpu/GPULibraryCache.h"
#include "gpu/MemoryHolder.h"
#include "gpu/ProgramSource.h"
#include "session/DeviceListing.h"
#include "session/DeviceScore.h"
#include "session/FirstRenders.h"
#include "session/GpuCompileDialog.h"
#include "session/ProcessingStatus.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <stdexcept>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace lumivant {

namespace {
constexpr std::string_view kTag = "[Device Man]";
constexpr const char* kGpuErrorText = "A GPU operation error has occurred.";

// Without any device after its tries the manager lists none.
std::shared_ptr<gpu_device_cache> makeDeviceCache() {
    return listedDeviceCache([] { return std::make_shared<gpu_device_cache>(); });
}

std::unique_ptr<GPULibraryCache> libraryProgramCache(const void* commandQueue) {
    return std::make_unique<GPULibraryCache>(commandQueue);
}

bool onApplicationThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// A temporary application may only be made on the thread that started the process.
bool onProcessMainThread() { return ::syscall(SYS_gettid) == ::getpid(); }

// What shows the dialog when nothing else does: lives only while one build is awaited.
std::unique_ptr<QApplication> makeTemporaryApplication() {
    static int argc = 1;
    static char program[] = "lumivant";
    static char* argv[] = {program, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

void reportBuildFailure(const std::string& what) {
    log(levels::error, kTag, "GPU program build failed:", what);
    ProcessingStatus::reportGpuError(kGpuErrorText);
}
} // namespace

// One program build (or one check that found the binary cached). Whoever waits for it is woken
// when the build thread finishes it: event loops of the application's thread by a posted quit,
// other threads through the condition variable.
class GpuDeviceManager::BuildRun {
public:
    void finish() {
        std::lock_guard lock(mutex_);
        done_ = true;
        for (QEventLoop* loop : loops_) {
            // Dropped by Qt if the loop is gone by then.
            QMetaObject::invokeMethod(
                loop, [loop] { loop->quit(); }, Qt::QueuedConnection);
        }
        loops_.clear();
        finished_.notify_all();
    }

    bool done() const {
        std::lock_guard lock(mutex_);
        return done_;
    }

    void wait() {
        std::unique_lock lock(mutex_);
        if (!onApplicationThread()) {
            finished_.wait(lock, [this] { return done_; });
            return;
        }
        QEventLoop loop;
        while (!done_) {
            loops_.push_back(&loop);
            lock.unlock();
            loop.exec();
            lock.lock();
            std::erase(loops_, &loop);
        }
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::vector<QEventLoop*> loops_;
};

GpuDeviceManager::GpuDeviceManager(std::shared_ptr<gpu_device_cache> deviceCache, ProgramCacheFactory programCache,
                                   FirstRenders firstRenders)
    : deviceCache_(std::move(deviceCache)),
      programCache_(programCache ? std::move(programCache) : ProgramCacheFactory(libraryProgramCache)),
      firstRenders_(firstRenders.launch ? std::move(firstRenders)
                                        : FirstRenders{launchFirstRenders, std::string(kFirstRendersName)}) {
    listDevices();
    Settings& settings = Settings::instance();
    if (!hasSavedDevice()) {
        if (devices_.empty()) {
            log(levels::error, kTag, "No GPU devices available");
            return;
        }
        settings.system.deviceId = devices_.size() == 1 ? devices_.front().label : selectBestDevice();
        settings.saveAll();
    }
    setDevice(settings.system.deviceId);
}

GpuDeviceManager::~GpuDeviceManager() = default;

void GpuDeviceManager::preloadDriver() {
    try {
        clHelper::allDevices();
    } catch (const std::exception&) {
        // The manager meets the same fault when it is made, and logs it then.
    }
}

void GpuDeviceManager::listDevices() {
    devices_.clear();
    if (!deviceCache_) {
        return;
    }
    for (const void* device : deviceCache_->get_device_list(device_kind::gpu | device_kind::cpu)) {
        DeviceEntry entry;
        entry.label = gpu_device_cache::device_label(device);
        entry.deviceId = device != nullptr ? static_cast<std::int64_t>(gpu_device_cache::device_id(device)) : -1;
        devices_.push_back(std::move(entry));
    }
}

const std::vector<DeviceEntry>& GpuDeviceManager::logDevices() const {
    for (const DeviceEntry& entry : devices_) {
        log(levels::info, kTag, "Listing device", entry.label);
    }
    return devices_;
}

bool GpuDeviceManager::hasSavedDevice() const { return savedDeviceIndex() >= 0; }

int GpuDeviceManager::savedDeviceIndex() const {
    const std::string saved = Settings::instance().system.deviceId;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        if (devices_[i].label == saved) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string GpuDeviceManager::selectBestDevice() const {
    log(levels::info, kTag, "Trying to select best GPU from", devices_.size(), "devices");
    std::size_t best = 0;
    int bestScore = gpuDeviceScore(devices_.front().label);
    for (std::size_t i = 1; i < devices_.size(); ++i) {
        const int score = gpuDeviceScore(devices_[i].label);
        log(levels::info, kTag, "  GPU:", devices_[i].label, "score:", score);
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    log(levels::info, kTag, "Selected best GPU:", devices_[best].label, "score:", bestScore);
    return devices_[best].label;
}

bool GpuDeviceManager::ensureDevice() {
    if (devices_.empty()) {
        return false;
    }
    Settings::instance().system.deviceId = selectBestDevice();
    return true;
}

void GpuDeviceManager::setDevice(const std::string& label) {
    Settings::instance().system.deviceId = label;
    buildKernelCache();
}

const void* GpuDeviceManager::commandQueue() {
    if (devices_.empty() || !deviceCache_) {
        log(levels::error, kTag, "Could not find GPU devices");
        return nullptr;
    }
    const int index = savedDeviceIndex();
    if (index < 0) {
        log(levels::error, kTag, "Could not select a device from settings",
            static_cast<std::string>(Settings::instance().system.deviceId));
        return nullptr;
    }
    return deviceCache_->get_command_queue(static_cast<std::uint64_t>(devices_[index].deviceId));
}

void GpuDeviceManager::releaseCommandQueue(const void* queue) {
    if (deviceCache_ && queue != nullptr) {
        deviceCache_->return_command_queue(queue);
    }
}

std::shared_ptr<GpuDeviceManager::BuildRun> GpuDeviceManager::claimBuild() {
    for (;;) {
        std::shared_ptr<BuildRun> running;
        {
            std::lock_guard lock(buildMutex_);
            if (!runningBuild_ || runningBuild_->done()) {
                runningBuild_ = std::make_shared<BuildRun>();
                return runningBuild_;
            }
            running = runningBuild_;
        }
        running->wait();
    }
}

void GpuDeviceManager::endBuild(const std::shared_ptr<BuildRun>& run) {
    run->finish();
    std::lock_guard lock(buildMutex_);
    if (runningBuild_ == run) {
        runningBuild_.reset();
    }
}

GpuPreparation GpuDeviceManager::lastPreparation() const {
    std::lock_guard lock(buildMutex_);
    return lastPreparation_;
}

void GpuDeviceManager::buildKernelCache() {
    const std::shared_ptr<BuildRun> run = claimBuild();
    {
        std::lock_guard lock(buildMutex_);
        lastPreparation_ = {};
    }
    std::string source;
    embeddedKernelSource(source);
    const void* queue = commandQueue();
    if (queue == nullptr) {
        endBuild(run);
        return;
    }
    bool cached = false;
    bool kernelsReady = true;
    try {
        const std::unique_ptr<GPULibraryCache> cache = programCache_(queue);
        cached = cache->has_cache(source);
        kernelsReady = cache->has_compiled_kernels(firstRenders_.name);
    } catch (const std::exception& e) {
        // The build below meets the same fault and reports it.
        log(levels::error, kTag, "GPU program cache could not be checked:", e.what());
    }
    if (cached && kernelsReady) {
        releaseCommandQueue(queue);
        endBuild(run);
        return;
    }

    std::unique_ptr<QApplication> temporaryApp;
    if (QCoreApplication::instance() == nullptr && onProcessMainThread()) {
        temporaryApp = makeTemporaryApplication();
    }
    std::unique_ptr<GpuCompileDialog> dialog;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr && onApplicationThread()) {
        dialog = std::make_unique<GpuCompileDialog>();
        dialog->show();
    }

    const std::string device = Settings::instance().system.deviceId;
    if (!cached) {
        log(levels::info, kTag, "Building GPU program for", device);
    }
    if (!kernelsReady) {
        log(levels::info, kTag, "Compiling the first renders' GPU kernels for", device);
    }
    buildDone_.store(false);
    // The thread touches this manager only to set buildDone_ and the preparation's record, before
    // it wakes the waiting caller.
    std::thread([this, run, cache = deviceCache_, factory = programCache_, firstRenders = firstRenders_, queue,
                 source = std::move(source), build = !cached, compileKernels = !kernelsReady] {
        struct Ending {
            const std::shared_ptr<BuildRun>& run;
            const std::shared_ptr<gpu_device_cache>& cache;
            const void* queue;
            std::atomic<bool>* done;
            ~Ending() {
                cache->return_command_queue(queue);
                done->store(true);
                run->finish();
            }
        } ending{run, cache, queue, &buildDone_};
        const auto start = std::chrono::steady_clock::now();
        GpuPreparation preparation;
        try {
            if (build) {
                factory(queue)->compile_cache(source);
                preparation.programBuilt = true;
            }
            if (compileKernels) {
                preparation.compiledKernels =
                    factory(queue)->compile_kernels(firstRenders.name, [&] { firstRenders.launch(queue); });
                preparation.kernelsCompiled = true;
            }
        } catch (const std::exception& e) {
            reportBuildFailure(e.what());
        } catch (...) {
            reportBuildFailure("unknown exception");
        }
        preparation.milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (preparation.kernelsCompiled) {
            log(levels::info, kTag, "GPU kernels compiled:", preparation.compiledKernels, "in",
                static_cast<long long>(preparation.milliseconds), "ms");
        }
        std::lock_guard lock(buildMutex_);
        lastPreparation_ = preparation;
    }).detach();

    run->wait();
    if (dialog) {
        dialog->close();
        dialog.reset();
    }
    temporaryApp.reset();
    endBuild(run);
}

void GpuDeviceManager::applySharedMemorySetting() {
    use_shared_memory.store(Settings::instance().system.preferSharedMemory ? 1 : 0);
}

namespace {
// How long another thread waits for the application's thread to make the manager; the first
// program build, which can take minutes, counts as made in time once it has begun.
constexpr auto kMakingWait = std::chrono::seconds(5);
std::atomic<GpuDeviceManager*> madeManager{nullptr};
std::atomic<bool> makingOnApplicationThread{false};
std::mutex madeMutex;
std::condition_variable madeCondition;
// Set while this thread makes the manager: the build's event loop may run handlers on it.
thread_local bool makingHere = false;

GpuDeviceManager& makeManager() {
    struct Making {
        Making() { makingHere = true; }
        ~Making() { makingHere = false; }
    } making;
    static GpuDeviceManager manager(makeDeviceCache());
    return manager;
}
} // namespace

GpuDeviceManager* DeviceManager::madeInstance() { return madeManager.load(); }

bool DeviceManager::makingOnThisThread() { return makingHere; }

GpuDeviceManager& DeviceManager::instance() {
    if (GpuDeviceManager* manager = madeManager.load()) {
        return *manager;
    }
    if (makingHere) {
        // The function-local static is under construction on this very thread: waiting for it
        // would never end.
        log(levels::error, kTag, "Device manager asked for while it is being made");
        throw std::logic_error("The GPU device manager was asked for while it is being made");
    }
    // Making the manager may write the settings and show the build dialog, both of which belong
    // to the application's thread: another thread has it made there and waits. Should that thread
    // not turn to it in time (it may be waiting for this one, or have left its event loop), this
    // one makes it itself, or waits for a making already begun.
    if (QCoreApplication* app = QCoreApplication::instance(); app != nullptr && !onApplicationThread()) {
        QMetaObject::invokeMethod(
            app,
            [] {
                if (!makingOnApplicationThread.load()) { // else the build's event loop runs this
                    DeviceManager::instance();
                }
            },
            Qt::QueuedConnection);
        std::unique_lock lock(madeMutex);
        const bool begun = madeCondition.wait_for(lock, kMakingWait, [] {
            return madeManager.load() != nullptr || makingOnApplicationThread.load();
        });
        if (GpuDeviceManager* manager = madeManager.load()) {
            return *manager;
        }
        if (!begun) {
            log(levels::warning, kTag, "Device manager not made by the application's thread in time");
        }
    }
    const bool onApplication = onApplicationThread();
    if (onApplication) {
        {
            const std::lock_guard lock(madeMutex);
            makingOnApplicationThread.store(true);
        }
        madeCondition.notify_all(); // waiting threads wait for the making itself from now on
    }
    GpuDeviceManager& manager = makeManager();
    if (onApplication) {
        makingOnApplicationThread.store(false);
    }
    {
        const std::lock_guard lock(madeMutex);
        madeManager.store(&manager);
    }
    madeCondition.notify_all();
    return manager;
}

} // namespace lumivant
