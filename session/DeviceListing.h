#pragma once
// The device cache of the process, made again when it lists no GPU or CPU device: under load the
// OpenCL driver has been seen to list nothing at one call and its device at the next. A few
// tries with a growing pause come before the user is told that there is no device. The pauses are
// waits that a stop request ends (the program leaving); the GUI thread never lists with pauses.
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

namespace lumivant {

class gpu_device_cache;

struct DeviceListingTries {
    int attempts = 4;
    std::chrono::milliseconds firstPause{250}; // doubled after each further empty listing
};

// The first cache `make` gives that lists a GPU or CPU device; the last one (null when `make` threw
// or gave none) after `tries.attempts` empty listings. An exception of `make` counts as an empty
// listing and is logged. A stop request ends the tries at once.
std::shared_ptr<gpu_device_cache> listedDeviceCache(const std::function<std::shared_ptr<gpu_device_cache>()>& make,
                                                    DeviceListingTries tries = {}, std::stop_token stop = {});

} // namespace lumivant
