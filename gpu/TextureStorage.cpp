/*
 * Decides whether textures on a queue's device are stored as images or buffers. A process-wide
 * setting holds an optional forced choice, taken from the environment or set by code, and the
 * answer found for each device. Lookups take the forced choice first and query a device only when
 * there is none. One mutex guards all of this state.
 */
#include "gpu/TextureStorage.h"

#include "app/Log.h"
#include "gpu/opencl/Context.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace lumivant {

namespace {

struct StorageSetting {
    std::mutex mutex;
    bool read_environment = false;
    std::optional<TextureStorage> forced;
    std::map<cl_device_id, TextureStorage> by_device;
};

StorageSetting& setting() {
    static StorageSetting instance;
    return instance;
}

// Called with the setting's mutex held.
void read_environment_once(StorageSetting& s) {
    if (s.read_environment) {
        return;
    }
    // Set before the value is examined, so an unset or unknown value is not looked up again and
    // the warning appears at most once.
    s.read_environment = true;
    const char* value = std::getenv("LUMIVANT_TEXTURE_STORAGE");
    if (value == nullptr || *value == '\0') {
        return;
    }
    s.forced = texture_storage_named(value);
    if (!s.forced) {
        lumivant::log(levels::warning, "[GPU]",
                      "LUMIVANT_TEXTURE_STORAGE is neither image nor buffer, ignored:", value);
    }
}

TextureStorage device_storage(cl_device_id device) {
    cl_device_type type = 0;
    cl_bool images = CL_FALSE;
    if (clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(type), &type, nullptr) != CL_SUCCESS ||
        clGetDeviceInfo(device, CL_DEVICE_IMAGE_SUPPORT, sizeof(images), &images, nullptr) != CL_SUCCESS) {
        return TextureStorage::buffer; // buffers work on every device
    }
    // Both conditions must hold: a CPU device that reports image support still gets buffers.
    return (type & CL_DEVICE_TYPE_GPU) != 0 && images == CL_TRUE ? TextureStorage::image : TextureStorage::buffer;
}

} // namespace

std::string to_string(TextureStorage storage) { return storage == TextureStorage::image ? "image" : "buffer"; }

std::optional<TextureStorage> texture_storage_named(const std::string& name) {
    if (name == "image") {
        return TextureStorage::image;
    }
    if (name == "buffer") {
        return TextureStorage::buffer;
    }
    return std::nullopt;
}

std::optional<TextureStorage> forced_texture_storage() {
    auto& s = setting();
    std::lock_guard lock(s.mutex);
    read_environment_once(s);
    return s.forced;
}

void set_forced_texture_storage(std::optional<TextureStorage> storage) {
    auto& s = setting();
    std::lock_guard lock(s.mutex);
    // Marks the environment as read; otherwise the next lookup could overwrite this choice with
    // the variable's value.
    s.read_environment = true;
    s.forced = storage;
}

TextureStorage texture_storage(const void* command_queue) {
    // Built before the lock is taken, and needed even under a forced storage, so an unreadable
    // queue throws either way.
    const opencl::Context context(command_queue);
    auto& s = setting();
    std::lock_guard lock(s.mutex);
    read_environment_once(s);
    if (s.forced) {
        return *s.forced;
    }
    auto found = s.by_device.find(context.device());
    if (found == s.by_device.end()) {
        // Queried once per device and kept. Forced choices never enter the map, so lifting one
        // brings back the device's own answer.
        found = s.by_device.emplace(context.device(), device_storage(context.device())).first;
    }
    return found->second;
}

TextureDesc::PixelFormat compact_float_format(const void* command_queue) {
    return texture_storage(command_queue) == TextureStorage::image ? TextureDesc::rgba16float
                                                                   : TextureDesc::rgba32float;
}

// Reading the previous setting first also loads the environment's choice, so the destructor can
// restore it. Nested objects must end in reverse order.
ScopedTextureStorage::ScopedTextureStorage(TextureStorage storage) : previous_(forced_texture_storage()) {
    set_forced_texture_storage(storage);
}

ScopedTextureStorage::~ScopedTextureStorage() { set_forced_texture_storage(previous_); }

} // namespace lumivant
