#pragma once
// The choice of the OpenCL device on which image processing runs. The choice is kept as the
// device's label in the system setting "device id", so it survives restarts while the same
// device is present; when it does not name a listed device, the best listed device is chosen.
// The embedded OpenCL program is built for the chosen device ahead of the first processing. The
// first build is long: it runs on a thread of the manager's own while an ordinary "Please wait"
// window stays over the program, which goes on as before. Where the driver compiles each kernel at
// its first launch and keeps it in a cache of its own (PoCL), that thread also has it compile the
// kernels the first renders launch, once: no picture waits for a compile after the window closes.
// Making the manager only checks the caches: the devices are listed ahead on a background job and
// the manager is made on the application's thread (DeviceManager::instance), the one that writes
// the settings. Work that needs the device waits for the preparation on its own thread
// (commandQueue); the application's thread never waits for it.
#include "app/BackgroundWork.h"
#include "app/Subject.h"
#include "session/DevicePreparation.h"
#include "session/KernelChildren.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumivant {

class gpu_device_cache;
class GPULibraryCache;

// What the last program preparation did (nothing at all when the device was ready).
struct GpuPreparation {
    bool programBuilt = false;        // the program was built and its binary stored
    bool kernelsCompiled = false;     // the first renders' launches ran to have their kernels compiled
    std::size_t compiledKernels = 0;  // kernels the driver compiled for them
    double milliseconds = 0;          // the whole preparation, on the build thread
    std::string failure;              // why it failed, in words for the user; empty when it did not
};

// One manager's news of the wait the person sees while it prepares (GpuDeviceManager::waitSubject).
struct DeviceWait {
    const void* manager = nullptr; // whose wait: the same for all of one manager's news
    bool waiting = false;
};

struct DeviceEntry {
    std::string label;         // the device cache's label; "unknown" for a missing device
    std::int64_t deviceId = -1; // the device cache's id; -1 for a missing device
};

class GpuDeviceManager {
public:
    // The program cache of a queue's device (tests give their own; the default is the library's).
    using ProgramCacheFactory = std::function<std::unique_ptr<GPULibraryCache>(const void* commandQueue)>;
    // What the first renders launch (the default: session/FirstRenders.h): the launches on a queue
    // and their name, which the record of the kernels they compiled keeps.
    // Where the driver compiles at first launch, the default compiles them in helper processes
    // side by side (session/KernelChildren.h) when `children` names one.
    // A record of the launches `readyWith` names makes the device ready too (an export's look is
    // ready where the editor's first renders, which launch every look's kernels, have run).
    // `reached`, when given, is told each step of session/DevicePreparation.h that the helpers'
    // preparation reaches, before the step is acted on (tests watch the order).
    struct FirstRenders {
        std::function<void(const void* commandQueue)> launch;
        std::string name;
        KernelChildCommand children;
        std::vector<std::string> readyWith;
        std::function<void(PreparationStep)> reached;
    };

    // Lists the GPU and CPU devices of the device cache. When the saved "device id" names none of
    // them, the only or best device becomes "device id" and the settings files are written;
    // without any device it logs "No GPU devices available" and stores nothing. Then the program
    // is prepared for the saved device (setDevice), on the manager's thread.
    explicit GpuDeviceManager(std::shared_ptr<gpu_device_cache> deviceCache, ProgramCacheFactory programCache = {},
                              FirstRenders firstRenders = {});
    // A manager without devices that prepares nothing: what work asking for the application-wide
    // manager gets once the program leaves before it was made.
    static GpuDeviceManager& none();

    // Takes no new preparation and waits for the one under way (main leaves without tearing the
    // services down while one runs: see DeviceManager::stopPreparationForExit).
    ~GpuDeviceManager();
    GpuDeviceManager(const GpuDeviceManager&) = delete;
    GpuDeviceManager& operator=(const GpuDeviceManager&) = delete;

    // Rebuilds the device list from the device cache.
    void listDevices();
    const std::vector<DeviceEntry>& devices() const { return devices_; }
    // Logs "Listing device" with each label and gives the list.
    const std::vector<DeviceEntry>& logDevices() const;

    // Some device's label equals the saved "device id" exactly.
    bool hasSavedDevice() const;
    // Index of the first device whose label equals the saved "device id"; -1 when none does.
    int savedDeviceIndex() const;
    // Label of the highest-scoring device (ties keep the earlier one); the list must not be empty.
    std::string selectBestDevice() const;
    // False without devices; otherwise stores the best device's label as "device id" (the file
    // is written by the next save) and gives true.
    bool ensureDevice();
    // Stores the label as "device id" (the file is written by the next save) and prepares the
    // program for it (buildKernelCache).
    void setDevice(const std::string& label);

    // A command queue of the saved device, marked busy until released; null when there is none.
    // Off the application's thread it first waits for a preparation under way (null when the
    // program leaves meanwhile); on that thread it never waits.
    const void* commandQueue();
    void releaseCommandQueue(const void* queue);

    // Makes sure the embedded program is built for the saved device, and, where its driver
    // compiles kernels at their first launch, that the driver's cache holds the kernels of the
    // first renders. Checks the caches on the calling thread and returns: a ready device needs
    // nothing more; otherwise the build and the first renders' launches run on the manager's
    // thread, the person told to wait meanwhile (waitSubject). A failure is logged and reported
    // to the processing status. A request while a preparation runs is taken
    // up when it ends, with a check of its own.
    void buildKernelCache();
    // False while a preparation runs or waits to run, until the first picture's kernels are
    // compiled (the rest of the first renders' kernels may still compile in helper processes);
    // true otherwise.
    bool buildDone() const { return buildDone_.load(); }
    // Waits until no preparation runs or waits to run (the helpers' kernels included), or the
    // manager is stopping. The helpers compile at normal priority while somebody waits here, in
    // the background once the first picture's kernels are in and nobody does. For programs
    // without a window (the export, tests, benchmarks): on the application's thread it would hold
    // the program's events.
    void waitForPreparation();
    // What the last preparation did (once it has ended).
    GpuPreparation lastPreparation() const;
    // Takes no new preparation, wakes whatever waits for one, and tells whether one still runs.
    bool stopPreparation();

    // Copies "prefer shared memory" into the GPU library's switch for host-visible buffers.
    static void applySharedMemorySetting();

    // The news of every manager's wait, for the window above the session that shows it: waiting
    // when a preparation the person waits for begins; not waiting once the first picture's kernels
    // are in, and again when the preparation ends; on the application's thread, each manager's in
    // the order they came. Nothing is told without an application.
    static rx::PublishSubject<DeviceWait>& waitSubject();

private:
    struct Leaving {};
    explicit GpuDeviceManager(Leaving);
    struct Plan; // what one preparation has to do
    class WaitWindow;
    // The saved device's queue without waiting for a preparation.
    const void* takeQueue();
    // Checks the caches for the saved device; a plan with nothing to do has given its queue back.
    Plan plan();
    // On the manager's thread: runs the plan, then those of the requests made meanwhile.
    void prepare(Plan plan, std::stop_token stop);
    GpuPreparation run(const Plan& plan, std::stop_token stop);
    // The first renders' kernels compiled by helper processes, through the steps of
    // session/DevicePreparation.h.
    void compileInChildren(const Plan& plan, std::stop_token stop, std::chrono::steady_clock::time_point start);
    // The first picture can be filmed: the wait window closes and the device's queues are handed out.
    void markReady();
    // The helpers' priority for who waits for them now; under buildMutex_.
    void followWaiters();

    std::atomic<bool> buildDone_{true};
    std::shared_ptr<gpu_device_cache> deviceCache_;
    std::vector<DeviceEntry> devices_;
    ProgramCacheFactory programCache_;
    FirstRenders firstRenders_;
    std::shared_ptr<WaitWindow> waitWindow_;
    mutable std::mutex buildMutex_;
    std::condition_variable preparationEnded_;
    // Guarded by buildMutex_:
    GpuPreparation lastPreparation_;
    bool preparing_ = false;     // the manager's thread runs a preparation
    bool ready_ = false;         // ... whose first picture's kernels are compiled
    bool requestedAgain_ = false; // a request came while it ran
    bool stopping_ = false;
    std::size_t waitingForAll_ = 0; // callers of waitForPreparation
    KernelChildren* children_ = nullptr; // the helpers compiling now, if any
    BackgroundJob preparer_; // the job that runs the preparations
};

namespace DeviceManager {
// The application-wide device manager. Made on the application's thread (the first call there
// makes it, over the devices listed ahead when they are; it never pauses between listings); off
// that thread the call waits until it is made, and gets none() once the program leaves before.
// Without an application the first caller makes it.
GpuDeviceManager& instance();
// Lists the devices ahead on a background job, with the tries of session/DeviceListing.h, then has
// the application's thread make the manager. Once; any thread.
void startMaking();
// The manager once it is made; null before. Makes nothing. Any thread.
GpuDeviceManager* madeInstance();
// What the application-wide manager is made with (tests hold its preparation back); before its
// first use only.
void setPreparationHooks(GpuDeviceManager::ProgramCacheFactory programCache,
                         GpuDeviceManager::FirstRenders firstRenders);
// At exit: no further preparation, and true when none runs any more, so the services may be torn
// down; false while one runs (a driver's build cannot be stopped): main then leaves without
// tearing anything down. A manager never made is not made now.
bool stopPreparationForExit();
} // namespace DeviceManager

// A command queue of the application-wide device manager for one film run, given back when the
// lease ends (also when the run throws). Null when there is no device. Off the application's
// thread it waits for the device's preparation (commandQueue).
class CommandQueueLease {
public:
    CommandQueueLease() : queue_(DeviceManager::instance().commandQueue()) {}
    ~CommandQueueLease() { DeviceManager::instance().releaseCommandQueue(queue_); }
    CommandQueueLease(const CommandQueueLease&) = delete;
    CommandQueueLease& operator=(const CommandQueueLease&) = delete;
    const void* get() const { return queue_; }

private:
    const void* queue_;
};

} // namespace lumivant
