#pragma once
// The choice of the OpenCL device on which image processing runs. The choice is kept as the
// device's label in the system setting "device id", so it survives restarts while the same
// device is present; when it does not name a listed device, the best listed device is chosen.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivant {

class gpu_device_cache;

struct DeviceEntry {
    std::string label;         // the device cache's label; "unknown" for a missing device
    std::int64_t deviceId = -1; // the device cache's id; -1 for a missing device
};

class GpuDeviceManager {
public:
    // Lists the GPU and CPU devices of the device cache. When the saved "device id" names none of
    // them, the only or best device becomes "device id" and the settings files are written;
    // without any device it logs "No GPU devices available" and stores nothing.
    explicit GpuDeviceManager(std::shared_ptr<gpu_device_cache> deviceCache);
    ~GpuDeviceManager();

    // Rebuilds the device list from the device cache.
    void listDevices();
    const std::vector<DeviceEntry>& devices() const { return devices_; }

    // Some device's label equals the saved "device id" exactly.
    bool hasSavedDevice() const;
    // Index of the first device whose label equals the saved "device id"; -1 when none does.
    int savedDeviceIndex() const;
    // Label of the highest-scoring device (ties keep the earlier one); the list must not be empty.
    std::string selectBestDevice() const;
    // False without devices; otherwise stores the best device's label as "device id" (the file
    // is written by the next save) and gives true.
    bool ensureDevice();

    // A command queue of the saved device, marked busy until released; null when there is none.
    const void* commandQueue();
    void releaseCommandQueue(const void* queue);

private:
    std::shared_ptr<gpu_device_cache> deviceCache_;
    std::vector<DeviceEntry> devices_;
};

namespace DeviceManager {
// The application-wide device manager over the process's device cache; created on first use.
GpuDeviceManager& instance();
} // namespace DeviceManager

} // namespace lumivant
