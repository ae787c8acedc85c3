#pragma once
// OpenCL platform and device enumeration. Every call queries the driver again; every failed call
// throws std::runtime_error "opencl call returned error <status> in <call>".
#include <CL/cl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivant::clHelper {

struct Device : std::enable_shared_from_this<Device> {
    std::uint64_t platformIndex = 0;
    cl_device_id id = nullptr;
    std::string name;
    std::string vendor;
    std::uint64_t globalMemSize = ~std::uint64_t{0};
    std::uint64_t globalCacheSize = ~std::uint64_t{0};
    std::uint64_t cacheLineSize = ~std::uint64_t{0};
    std::uint64_t localMemSize = ~std::uint64_t{0};
    std::uint64_t maxMemAllocSize = ~std::uint64_t{0};
    std::uint64_t maxComputeUnits = ~std::uint64_t{0};
    std::uint64_t maxWorkGroupSize = ~std::uint64_t{0};
    std::uint64_t vectorWidthInt = ~std::uint64_t{0};
    double maxClockFrequency = -1.0; // megahertz * 1,048,576
};

struct Platform {
    std::vector<std::shared_ptr<Device>> devices;
    cl_platform_id id = nullptr;
    std::string profile;
    std::string version;
    std::string vendor;
    std::string name;
    std::string extensions;
};

std::uint32_t platformCount();
std::shared_ptr<Platform> platformAt(std::uint32_t index);
std::vector<std::shared_ptr<Device>> platformDevices(cl_platform_id platform, std::uint64_t platformIndex);
std::shared_ptr<Device> deviceInfo(cl_device_id device, std::uint64_t platformIndex);
// Every device of every platform: platforms in index order, devices in each platform's order.
std::vector<std::shared_ptr<Device>> allDevices();

// The clock as stored: megahertz times 1,048,576.
double clockFrequencyFromMegahertz(cl_uint megahertz);

} // namespace lumivant::clHelper
