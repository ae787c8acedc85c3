#include "session/DeviceManager.h"

#include "app/BackgroundWork.h"
#include "app/Handover.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "gpu/ClHelper.h"
#include "gpu/DeviceCache.h"
#include "gpu/Function.h"
#include "gpu/GPULibraryCache.h"
#include "gpu/MemoryHolder.h"
#include "gpu/ProgramSource.h"
#include "gpu/opencl/DriverCacheFolder.h"
#include "gpu/opencl/DriverKernelCache.h"
#include "session/DeviceListing.h"
#include "session/DeviceScore.h"
#include "session/FirstRenders.h"
#include "session/KernelChildren.h"
#include "session/DevicePreparation.h"
#include "session/ProcessingStatus.h"
#include "processor/RgbaTransfer.h"

#include <QThread>

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace lumivant {

namespace {
constexpr std::string_view kDeviceManagerTag = "[Device Man]";

std::shared_ptr<gpu_device_cache> makeDeviceCache() { return std::make_shared<gpu_device_cache>(); }

std::unique_ptr<GPULibraryCache> libraryProgramCache(const void* commandQueue) {
    return std::make_unique<GPULibraryCache>(commandQueue);
}

bool onApplicationThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void reportBuildFailure(const std::string& what, const std::string& told = ProcessingStatus::kGpuErrorText) {
    log(levels::error, kDeviceManagerTag, "GPU program build failed:", what);
    ProcessingStatus::reportGpuError(told);
}

// Why the driver's folder has no room for what this process would build or compile there; empty
// while it has. A driver that finds the disk full during a compile ends the process: this one
// builds its program and compiles what the helpers failed only where its folder has room (a
// helper's own fault, or a disk freed meanwhile); else the user is told, and nothing compiles here.
std::string noRoomHere() {
    const std::filesystem::path folder = opencl::driver_kernel_cache_dir();
    const std::string refusal = opencl::driver_cache_folder_refusal(folder, opencl::kDriverCacheRoomBytes);
    return refusal.empty() ? std::string() : folder.string() + " cannot be used (" + refusal + ")";
}

// How the helpers' preparation ended where it did not end done: the end step and what it says.
struct PreparationEnd {
    PreparationStep step;
    std::string what; // for the log
    std::string told; // for the person
};

GpuDeviceManager::FirstRenders defaultFirstRenders() {
    return {[](const void* queue) { launchFirstRenders(queue); }, std::string(kFirstRendersName), kernelChildCommand(),
            {}, {}};
}
} // namespace

struct GpuDeviceManager::Plan {
    const void* queue = nullptr;
    std::string device; // its label
    std::string source;
    bool build = false;          // the program's binary is not cached
    bool compileKernels = false; // the driver's cache lacks the first renders' kernels
    bool needed() const { return build || compileKernels; }
};

// The wait the person sees, told on the application's thread by posts in the order the manager
// asks, so an end never overtakes the begin before it. Without an application nothing is told.
class GpuDeviceManager::WaitWindow {
public:
    void show() { tell(true); }
    void close() { tell(false); }

private:
    void tell(bool waiting) {
        postToApplication([news = DeviceWait{this, waiting}] { waitSubject().onNext(news); });
    }
};

rx::PublishSubject<DeviceWait>& GpuDeviceManager::waitSubject() {
    static rx::PublishSubject<DeviceWait> subject;
    return subject;
}

GpuDeviceManager::GpuDeviceManager(std::shared_ptr<gpu_device_cache> deviceCache, ProgramCacheFactory programCache,
                                   FirstRenders firstRenders)
    : deviceCache_(std::move(deviceCache)),
      programCache_(programCache ? std::move(programCache) : ProgramCacheFactory(libraryProgramCache)),
      firstRenders_(firstRenders.launch ? std::move(firstRenders) : defaultFirstRenders()),
      waitWindow_(std::make_shared<WaitWindow>()) {
    listDevices();
    Settings& settings = Settings::instance();
    if (!hasSavedDevice()) {
        if (devices_.empty()) {
            log(levels::error, kDeviceManagerTag, "No GPU devices available");
            return;
        }
        settings.system.deviceId = devices_.size() == 1 ? devices_.front().label : selectBestDevice();
        settings.saveAll();
    }
    setDevice(settings.system.deviceId);
}

GpuDeviceManager::GpuDeviceManager(Leaving)
    : programCache_(libraryProgramCache), firstRenders_(defaultFirstRenders()),
      waitWindow_(std::make_shared<WaitWindow>()) {
    stopping_ = true;
}

GpuDeviceManager& GpuDeviceManager::none() {
    static GpuDeviceManager* const manager = new GpuDeviceManager(Leaving{});
    return *manager;
}

GpuDeviceManager::~GpuDeviceManager() {
    stopPreparation();
    preparer_.wait();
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
        log(levels::info, kDeviceManagerTag, "Listing device", entry.label);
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
    log(levels::info, kDeviceManagerTag, "Trying to select best GPU from", devices_.size(), "devices");
    std::size_t best = 0;
    int bestScore = gpuDeviceScore(devices_.front().label);
    for (std::size_t i = 1; i < devices_.size(); ++i) {
        const int score = gpuDeviceScore(devices_[i].label);
        log(levels::info, kDeviceManagerTag, "  GPU:", devices_[i].label, "score:", score);
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    log(levels::info, kDeviceManagerTag, "Selected best GPU:", devices_[best].label, "score:", bestScore);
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
    if (!onApplicationThread()) {
        std::unique_lock lock(buildMutex_);
        preparationEnded_.wait(lock, [this] { return !preparing_ || ready_ || stopping_; });
        if (preparing_ && !ready_) {
            return nullptr; // the program leaves: no work starts on a device being prepared
        }
    }
    return takeQueue();
}

const void* GpuDeviceManager::takeQueue() {
    if (devices_.empty() || !deviceCache_) {
        log(levels::error, kDeviceManagerTag, "Could not find GPU devices");
        return nullptr;
    }
    const int index = savedDeviceIndex();
    if (index < 0) {
        log(levels::error, kDeviceManagerTag, "Could not select a device from settings",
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

GpuPreparation GpuDeviceManager::lastPreparation() const {
    std::lock_guard lock(buildMutex_);
    return lastPreparation_;
}

GpuDeviceManager::Plan GpuDeviceManager::plan() {
    Plan plan;
    plan.queue = takeQueue();
    if (plan.queue == nullptr) {
        return plan;
    }
    embeddedKernelSource(plan.source);
    bool cached = false;
    bool kernelsReady = true;
    try {
        const std::unique_ptr<GPULibraryCache> cache = programCache_(plan.queue);
        cached = cache->has_cache(plan.source);
        const auto recorded = [&](const std::string& launches) { return cache->has_compiled_kernels(launches); };
        kernelsReady = recorded(firstRenders_.name) || std::ranges::any_of(firstRenders_.readyWith, recorded);
    } catch (const std::exception& e) {
        // The build meets the same fault and reports it.
        log(levels::error, kDeviceManagerTag, "GPU program cache could not be checked:", e.what());
    }
    plan.build = !cached;
    plan.compileKernels = !kernelsReady;
    if (!plan.needed()) {
        releaseCommandQueue(plan.queue);
        plan.queue = nullptr;
        return plan;
    }
    const std::string device = Settings::instance().system.deviceId;
    plan.device = device;
    if (plan.build) {
        log(levels::info, kDeviceManagerTag, "Building GPU program for", device);
    }
    if (plan.compileKernels) {
        log(levels::info, kDeviceManagerTag, "Compiling the first renders' GPU kernels for", device);
    }
    return plan;
}

void GpuDeviceManager::buildKernelCache() {
    std::lock_guard lock(buildMutex_);
    if (stopping_) {
        return;
    }
    if (preparing_) {
        requestedAgain_ = true;
        buildDone_.store(false);
        return;
    }
    lastPreparation_ = {};
    Plan first = plan();
    if (!first.needed()) {
        return;
    }
    preparer_.wait(); // a job that has ended its last preparation
    const void* queue = first.queue;
    preparer_ = BackgroundWork::program().start(std::string(kDeviceManagerTag) + " preparation",
                                                [this, first = std::move(first)](std::stop_token stop) mutable {
                                                    prepare(std::move(first), stop);
                                                });
    if (!preparer_.started()) { // the program leaves
        releaseCommandQueue(queue);
        return;
    }
    preparing_ = true;
    ready_ = false;
    buildDone_.store(false);
    waitWindow_->show();
}

void GpuDeviceManager::prepare(Plan next, std::stop_token stop) {
    for (;;) {
        const GpuPreparation done = run(next, stop);
        std::unique_lock lock(buildMutex_);
        lastPreparation_ = done;
        ready_ = false;
        next = {};
        while (requestedAgain_ && !stopping_ && !next.needed()) {
            requestedAgain_ = false;
            lastPreparation_ = {};
            next = plan();
        }
        if (next.needed()) {
            continue;
        }
        // Done before its end is told, under the lock: whoever hears the end finds it done (the
        // thumbnails waiting for processing start then), and a preparation started next shows its
        // window after the end is told.
        requestedAgain_ = false;
        preparing_ = false;
        buildDone_.store(true);
        waitWindow_->close();
        preparationEnded_.notify_all();
        return;
    }
}

void GpuDeviceManager::followWaiters() {
    if (children_ != nullptr) {
        children_->setPriority(kernelCompilerPriority({.firstPictureReady = ready_, .waitingForAll = waitingForAll_}));
    }
}

void GpuDeviceManager::markReady() {
    {
        std::lock_guard lock(buildMutex_);
        ready_ = true;
        followWaiters();
        if (!requestedAgain_) {
            buildDone_.store(true); // before the end is told, as at the preparation's end
        }
        waitWindow_->close();
    }
    preparationEnded_.notify_all();
}

void GpuDeviceManager::compileInChildren(const Plan& plan, std::stop_token stop,
                                         std::chrono::steady_clock::time_point start) {
    const std::size_t compilers = firstRenders_.children.count > 0 ? firstRenders_.children.count : kernelChildCount();
    KernelChildren children(firstRenders_.children, plan.device, stop);
    {
        std::lock_guard lock(buildMutex_);
        children_ = &children;
    }
    const struct Unlisted {
        GpuDeviceManager& manager;
        ~Unlisted() {
            std::lock_guard lock(manager.buildMutex_);
            manager.children_ = nullptr;
        }
    } unlisted{*this};
    // What an end other than done says: the log's words and the person's.
    PreparationEnd end{PreparationStep::done, {}, {}};
    const auto failuresText = [&] { return fmt::format("{}", fmt::join(children.failures(), "; ")); };
    const auto noRoom = [&](const std::string& why) {
        const std::string failed = failuresText();
        end.what = failed.empty() ? why : fmt::format("the kernel compiler failed ({}); {}", failed, why);
        end.told = why;
        return PreparationEvent::noRoom;
    };
    // The owner's own program: even one the helpers built is preprocessed into the driver's folder
    // by this process, so it needs room there.
    const auto buildHere = [&] {
        if (const std::string why = noRoomHere(); !why.empty()) {
            return noRoom(why);
        }
        try {
            if (plan.build) {
                programCache_(plan.queue)->compile_cache(plan.source);
            }
            // The process's program (the first kernel made builds it), from the driver's folder.
            const Function first(plan.queue, Rgba2Texture::default_kernel, true, {});
        } catch (const std::exception& e) {
            end.what = e.what();
            return PreparationEvent::ownerFailed;
        }
        return PreparationEvent::ownerBuilt;
    };
    // Each step's work, ending with the event the table takes it on with.
    const auto work = [&](PreparationStep step) {
        switch (step) {
        case PreparationStep::helpersBuild:
            // The others start meanwhile and wait: they find the program in the driver's folder.
            children.start(compilers - 1);
            return children.waitForProgram(KernelChildren::Until::anEnd) ? PreparationEvent::programBuilt
                                                                          : PreparationEvent::helperEnded;
        case PreparationStep::othersBuild:
            return children.waitForProgram() ? PreparationEvent::programBuilt : PreparationEvent::noHelperBuilt;
        case PreparationStep::ownerBuilds:
            return buildHere();
        case PreparationStep::helpersCompile:
            children.waitForFirstPicture();
            return PreparationEvent::firstPicture;
        case PreparationStep::restCompiles:
            markReady();
            log(levels::info, kDeviceManagerTag, "The first picture's kernels compiled by", compilers,
                "kernel compilers in",
                static_cast<long long>(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()),
                "ms");
            children.waitForAll();
            if (children.failures().empty()) {
                return PreparationEvent::allEnded;
            }
            // The failed shares' kernels would compile here at first use.
            if (const std::string why = noRoomHere(); !why.empty()) {
                return noRoom(why);
            }
            end.what = failuresText();
            return PreparationEvent::helperFailed;
        case PreparationStep::compilesHere: {
            log(levels::warning, kDeviceManagerTag, "The kernel compiler failed, compiling here:", failuresText());
            if (const PreparationEvent built = buildHere(); built != PreparationEvent::ownerBuilt) {
                return built;
            }
            try {
                firstRenders_.launch(plan.queue);
            } catch (const std::exception& e) {
                end.what = e.what();
                return PreparationEvent::ownerFailed;
            }
            return PreparationEvent::allEnded;
        }
        default:
            throw std::logic_error("the device preparation has ended");
        }
    };
    // The steps of session/DevicePreparation.h: a step's work ends with an event, the table gives
    // the next step, shown to the observer before it is acted on. An event the step does not await
    // is a fault of this loop, never passed over.
    PreparationStep step = PreparationStep::helpersBuild;
    while (!preparationEnded(step)) {
        if (compilersReleased(step)) {
            children.releaseCompilers();
        }
        const PreparationEvent event = stop.stop_requested() ? PreparationEvent::stop : work(step);
        const std::optional<PreparationStep> next =
            nextStep(step, stop.stop_requested() ? PreparationEvent::stop : event);
        if (!next) {
            throw std::logic_error(fmt::format("the device preparation's step {} does not await event {}",
                                               static_cast<int>(step), static_cast<int>(event)));
        }
        step = *next;
        if (firstRenders_.reached) firstRenders_.reached(step);
    }
    if (step != PreparationStep::done) {
        end.step = step;
        throw end;
    }
}

GpuPreparation GpuDeviceManager::run(const Plan& plan, std::stop_token stop) {
    const auto start = std::chrono::steady_clock::now();
    GpuPreparation preparation;
    try {
        // Kernels compiled by helper processes: the program is built beside them (compileInChildren).
        const bool inChildren = plan.compileKernels && !firstRenders_.children.program.empty();
        if (plan.build && !inChildren) {
            programCache_(plan.queue)->compile_cache(plan.source);
            preparation.programBuilt = true;
        }
        if (plan.compileKernels) {
            preparation.compiledKernels = programCache_(plan.queue)->compile_kernels(firstRenders_.name, [&] {
                if (inChildren) {
                    compileInChildren(plan, stop, start);
                } else {
                    firstRenders_.launch(plan.queue);
                }
            });
            preparation.programBuilt = plan.build;
            preparation.kernelsCompiled = true;
        }
    } catch (const PreparationEnd& end) {
        switch (end.step) {
        case PreparationStep::sharesFailed:
            log(levels::warning, kDeviceManagerTag, "Some of the first renders' kernels compile at first use:", end.what);
            break;
        case PreparationStep::noRoom:
            preparation.failure =
                "The GPU kernels could not be compiled: " + end.told + ". Lumivant compiles them again at its next start.";
            reportBuildFailure(end.what, preparation.failure);
            break;
        case PreparationStep::stopped:
            log(levels::info, kDeviceManagerTag, "Kernel compilers stopped: the program leaves");
            break;
        default:
            preparation.failure = end.what;
            reportBuildFailure(end.what);
            break;
        }
    } catch (const std::exception& e) {
        preparation.failure = e.what();
        reportBuildFailure(e.what());
    } catch (...) {
        preparation.failure = "unknown exception";
        reportBuildFailure(preparation.failure);
    }
    releaseCommandQueue(plan.queue);
    preparation.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (preparation.kernelsCompiled) {
        log(levels::info, kDeviceManagerTag, "GPU kernels compiled:", preparation.compiledKernels, "in",
            static_cast<long long>(preparation.milliseconds), "ms");
    }
    return preparation;
}

void GpuDeviceManager::waitForPreparation() {
    std::unique_lock lock(buildMutex_);
    ++waitingForAll_;
    followWaiters();
    preparationEnded_.wait(lock, [this] { return !preparing_ || stopping_; });
    --waitingForAll_;
    followWaiters();
}

bool GpuDeviceManager::stopPreparation() {
    std::lock_guard lock(buildMutex_);
    stopping_ = true;
    requestedAgain_ = false;
    preparationEnded_.notify_all();
    return !preparing_;
}

void GpuDeviceManager::applySharedMemorySetting() {
    use_shared_memory.store(Settings::instance().system.preferSharedMemory ? 1 : 0);
}

namespace {
std::atomic<GpuDeviceManager*> madeManager{nullptr};

struct PreparationHooks {
    GpuDeviceManager::ProgramCacheFactory programCache;
    GpuDeviceManager::FirstRenders firstRenders;
};
PreparationHooks& preparationHooks() {
    static PreparationHooks hooks;
    return hooks;
}

// How the application-wide manager comes to be: its devices listed ahead on a thread of the owner
// of background work (the driver loads, an empty listing is tried again after a pause), then the
// manager made on the application's thread, where it may write the settings. Work on other threads
// that asks for it meanwhile waits until it is made or the program leaves.
struct Making {
    std::mutex mutex;
    std::condition_variable made;
    bool listingStarted = false;
    std::shared_ptr<gpu_device_cache> listed; // handed to the making
    bool leaving = false;
};
Making& making() {
    static Making* const state = new Making; // reached by threads still waiting at a forced exit
    return *state;
}

GpuDeviceManager& makeManager() {
    static GpuDeviceManager* const manager = [] {
        std::shared_ptr<gpu_device_cache> cache;
        {
            std::lock_guard lock(making().mutex);
            cache = std::move(making().listed);
        }
        // Not listed ahead yet: listed here once, without the pauses of the tries.
        if (!cache) cache = listedDeviceCache(makeDeviceCache, DeviceListingTries{.attempts = 1});
        static GpuDeviceManager made(std::move(cache), preparationHooks().programCache,
                                     preparationHooks().firstRenders);
        {
            std::lock_guard lock(making().mutex);
            madeManager.store(&made);
        }
        making().made.notify_all();
        return &made;
    }();
    return *manager;
}

// Without an application every thread is its own: the first that asks makes the manager.
bool makesTheManager() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}
} // namespace

void DeviceManager::setPreparationHooks(GpuDeviceManager::ProgramCacheFactory programCache,
                                        GpuDeviceManager::FirstRenders firstRenders) {
    preparationHooks() = {std::move(programCache), std::move(firstRenders)};
}

GpuDeviceManager* DeviceManager::madeInstance() { return madeManager.load(); }

void DeviceManager::startMaking() {
    {
        std::lock_guard lock(making().mutex);
        if (std::exchange(making().listingStarted, true) || madeManager.load() != nullptr) return;
    }
    BackgroundWork::program().start(std::string(kDeviceManagerTag) + " device listing", [](std::stop_token stop) {
        std::shared_ptr<gpu_device_cache> cache = listedDeviceCache(makeDeviceCache, DeviceListingTries{}, stop);
        {
            std::lock_guard lock(making().mutex);
            making().listed = std::move(cache);
        }
        if (QCoreApplication* app = QCoreApplication::instance(); app != nullptr && !stop.stop_requested()) {
            postTo(app, [] { DeviceManager::instance(); });
        }
    });
}

GpuDeviceManager& DeviceManager::instance() {
    if (GpuDeviceManager* made = madeManager.load()) return *made;
    if (makesTheManager()) return makeManager();
    startMaking();
    std::unique_lock lock(making().mutex);
    making().made.wait(lock, [] { return madeManager.load() != nullptr || making().leaving; });
    if (GpuDeviceManager* made = madeManager.load()) return *made;
    return GpuDeviceManager::none();
}

bool DeviceManager::stopPreparationForExit() {
    {
        std::lock_guard lock(making().mutex);
        making().leaving = true;
    }
    making().made.notify_all();
    GpuDeviceManager* manager = madeInstance();
    return manager == nullptr || manager->stopPreparation();
}

} // namespace lumivant
