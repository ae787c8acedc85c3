#pragma once
// The choice of the OpenCL device on which image processing runs. The choice is kept as the
// device's label in the system setting "device id", so it survives restarts while the same
// device is present; when it does not name a listed device, the best listed device is chosen.
// The embedded OpenCL program is built for the chosen device ahead of the first processing; the
// first build is long, so it runs on a thread of its own behind a "Please wait" window while the
// calling thread goes on handling events. Where the driver compiles each kernel at its first
// launch and keeps it in a cache of its own (PoCL), the same wait also has it compile the kernels
// the first renders launch, once: no picture waits for a compile after the window closes.
#include <atomic>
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
    struct FirstRenders {
        std::function<void(const void* commandQueue)> launch;
        std::string name;
    };

    // Lists the GPU and CPU devices of the device cache. When the saved "device id" names none of
    // them, the only or best device becomes "device id" and the settings files are written;
    // without any device it logs "No GPU devices available" and stores nothing. Then the program
    // is built for the saved device unless its binary is cached (setDevice).
    explicit GpuDeviceManager(std::shared_ptr<gpu_device_cache> deviceCache, ProgramCacheFactory programCache = {},
                              FirstRenders firstRenders = {});
    ~GpuDeviceManager();
    GpuDeviceManager(const GpuDeviceManager&) = delete;
    GpuDeviceManager& operator=(const GpuDeviceManager&) = delete;

    // Loads the OpenCL driver and lists its devices without making a manager: the slow part of
    // making one (PoCL brings LLVM), for a thread that runs it before the manager is first used.
    // Failures are left to the manager's own listing, which logs them.
    static void preloadDriver();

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
    // Stores the label as "device id" (the file is written by the next save) and builds the
    // program for it (buildKernelCache).
    void setDevice(const std::string& label);

    // A command queue of the saved device, marked busy until released; null when there is none.
    const void* commandQueue();
    void releaseCommandQueue(const void* queue);

    // Makes sure the embedded program is built for the saved device, and, where its driver
    // compiles kernels at their first launch, that the driver's cache holds the kernels of the
    // first renders. A ready device returns at once; otherwise the build and the first renders'
    // launches run on their own thread while this thread handles its events (on the application's
    // thread behind GpuCompileDialog) until they end. A failure is logged and reported to the
    // processing status. A request while a build runs waits for it and then makes its own check.
    void buildKernelCache();
    // False while a build runs; true once one has ended.
    bool buildDone() const { return buildDone_.load(); }
    // What the last buildKernelCache did.
    GpuPreparation lastPreparation() const;

    // Copies "prefer shared memory" into the GPU library's switch for host-visible buffers.
    static void applySharedMemorySetting();

private:
    class BuildRun;
    // Waits until no other build runs, then makes this caller's run the running one.
    std::shared_ptr<BuildRun> claimBuild();
    void endBuild(const std::shared_ptr<BuildRun>& run);

    std::atomic<bool> buildDone_{false};
    std::shared_ptr<gpu_device_cache> deviceCache_;
    std::vector<DeviceEntry> devices_;
    ProgramCacheFactory programCache_;
    FirstRenders firstRenders_;
    mutable std::mutex buildMutex_;
    GpuPreparation lastPreparation_; // guarded by buildMutex_
    std::shared_ptr<BuildRun> runningBuild_; // guarded by buildMutex_
};

namespace DeviceManager {
// The application-wide device manager over the process's device cache; created on first use, on
// the application's thread while there is an application (another thread waits for it then).
// Making it may wait for the program build in an event loop: a handler run by that loop that asks
// for the manager on the same thread gets std::logic_error (it would wait for itself for good);
// such handlers ask madeInstance and makingOnThisThread first.
GpuDeviceManager& instance();
// The manager once it is made; null before and while it is being made. Makes nothing. Any thread.
GpuDeviceManager* madeInstance();
// True on the thread that is making the manager: in the event loop its program build waits in.
bool makingOnThisThread();
} // namespace DeviceManager

// A command queue of the application-wide device manager for one film run, given back when the
// lease ends (also when the run throws). Null when there is no device.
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
