/*
 * Asks a factory for a device cache until one lists a GPU or CPU, with a longer pause after each
 * failed try. When the tries run out or a stop comes, the latest result is returned as it is, so
 * callers must expect null or a cache without devices.
 */
#include "session/DeviceListing.h"

#include "app/Log.h"
#include "gpu/DeviceCache.h"

#include <exception>
#include <condition_variable>
#include <mutex>

namespace lumivant {

namespace {
constexpr std::string_view kDeviceListingTag = "[Device Man]";
}

std::shared_ptr<gpu_device_cache> listedDeviceCache(const std::function<std::shared_ptr<gpu_device_cache>()>& make,
                                                    DeviceListingTries tries, std::stop_token stop) {
    std::shared_ptr<gpu_device_cache> cache;
    std::chrono::milliseconds pause = tries.firstPause;
    for (int attempt = 1; attempt <= tries.attempts; ++attempt) {
        try {
            cache = make();
        } catch (const std::exception& e) {
            // No OpenCL platform (or a broken driver) at this try.
            log(levels::error, kDeviceListingTag, "OpenCL devices could not be listed:", e.what());
            cache = nullptr;
        }
        if (cache && !cache->get_device_list(device_kind::gpu | device_kind::cpu).empty()) {
            return cache;
        }
        if (attempt < tries.attempts) {
            log(levels::warning, kDeviceListingTag, "No GPU or CPU device listed; listing again in", pause.count(), "ms");
            // Nothing notifies this local condition; it makes the pause end early on a stop. The
            // predicate stays false, so stop_requested() tells a stop from a pause that ran out.
            std::mutex mutex;
            std::condition_variable_any stopped;
            std::unique_lock lock(mutex);
            if (stopped.wait_for(lock, stop, pause, [] { return false; }) || stop.stop_requested()) break;
            // Four attempts from 100 ms pause 100, 200 and 400 ms.
            pause *= 2;
        }
    }
    return cache;
}

} // namespace lumivant
