#include "session/DeviceManager.h"

#include "app/Log.h"
#include "app/Settings.h"
#include "gpu/DeviceCache.h"
#include "session/DeviceScore.h"

#include <exception>

namespace lumivant {

namespace {
constexpr std::string_view kTag = "[Device Man]";

std::shared_ptr<gpu_device_cache> makeDeviceCache() {
    try {
        return std::make_shared<gpu_device_cache>();
    } catch (const std::exception& e) {
        // No OpenCL platform (or a broken driver): the manager lists no device.
        log(levels::error, kTag, "OpenCL devices could not be listed:", e.what());
        return nullptr;
    }
}
} // namespace

GpuDeviceManager::GpuDeviceManager(std::shared_ptr<gpu_device_cache> deviceCache)
    : deviceCache_(std::move(deviceCache)) {
    listDevices();
    if (hasSavedDevice()) {
        return;
    }
    if (devices_.empty()) {
        log(levels::error, kTag, "No GPU devices available");
        return;
    }
    Settings& settings = Settings::instance();
    settings.system.deviceId = devices_.size() == 1 ? devices_.front().label : selectBestDevice();
    settings.saveAll();
}

GpuDeviceManager::~GpuDeviceManager() = default;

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

GpuDeviceManager& DeviceManager::instance() {
    static GpuDeviceManager manager(makeDeviceCache());
    return manager;
}

} // namespace lumivant
