/*
 * Lists the OpenCL platforms and devices and copies their properties into records that can be read
 * without asking the driver again. Control runs downward: allDevices calls platformAt for each
 * index, platformAt reads the platform's strings and passes its id to platformDevices, and that
 * builds one record per device through deviceInfo. The only shared state is the once flag behind
 * platformCount. platformDevices and deviceInfo do not pass through it, so the ids they are given
 * should come from a listing made after it. The first failed query ends the whole listing with an
 * exception.
 */
#include "gpu/ClHelper.h"

#include "gpu/opencl/DriverEnvironment.h"

#include <array>
#include <mutex>
#include <stdexcept>

namespace lumivant::clHelper {

namespace {

// Bytes offered for each string query. OpenCL answers CL_INVALID_VALUE when a value does not fit,
// so a longer string, such as a huge extension list, raises an error through check instead of
// coming back cut short.
constexpr std::size_t kStringBuffer = 10000;

void check(cl_int status, const char* call) {
    if (status != CL_SUCCESS) {
        throw std::runtime_error("opencl call returned error " + std::to_string(status) + " in " + call);
    }
}

std::string platformString(cl_platform_id platform, cl_platform_info what, const char* call) {
    std::vector<char> buffer(kStringBuffer, '\0');
    check(clGetPlatformInfo(platform, what, buffer.size(), buffer.data(), nullptr), call);
    // Guarantees a terminator for the conversion to std::string below, which stops at the first
    // NUL and so leaves out the rest of the buffer.
    buffer.back() = '\0';
    return buffer.data();
}

std::string deviceString(cl_device_id device, cl_device_info what, const char* call) {
    std::vector<char> buffer(kStringBuffer, '\0');
    check(clGetDeviceInfo(device, what, buffer.size(), buffer.data(), nullptr), call);
    buffer.back() = '\0';
    return buffer.data();
}

// The driver's first listing, made by one thread while the others wait: PoCL fills in its devices
// inside the first listing of a process, and a second thread listing meanwhile is told there are
// no devices or handed devices whose names are not yet there (a crash in the driver). A listing
// that fails here fails again, with its error, in the caller's own calls.
void listTheDriverOnceAlone() {
    static std::once_flag once;
    // A failed listing returns normally and still marks the flag as done, so it is not tried again
    // here. Only an exception leaving the lambda keeps the flag open for the next caller.
    std::call_once(once, [] {
        // Before the driver loads: it reads its cache folder once.
        opencl::prepare_driver_environment();
        cl_uint count = 0;
        if (clGetPlatformIDs(0, nullptr, &count) != CL_SUCCESS || count == 0) return;
        std::vector<cl_platform_id> ids(count);
        if (clGetPlatformIDs(count, ids.data(), nullptr) != CL_SUCCESS) return;
        for (cl_platform_id id : ids) {
            cl_uint devices = 0;
            // The count and the status are both dropped: the call is made for its effect on the
            // driver, and a platform without devices must not stop the loop.
            clGetDeviceIDs(id, CL_DEVICE_TYPE_ALL, 0, nullptr, &devices);
        }
    });
}

} // namespace

// The product is taken in double because 32 bits cannot hold it: 4096 MHz already gives
// 4,294,967,296, which is 2^32.
double clockFrequencyFromMegahertz(cl_uint megahertz) {
    return static_cast<double>(megahertz) * 1048576.0;
}

// Runs the lone first listing before its own query; platformAt and allDevices both start here and
// are covered by it too.
std::uint32_t platformCount() {
    listTheDriverOnceAlone();
    cl_uint count = 0;
    check(clGetPlatformIDs(0, nullptr, &count), "GetPlatformIDs(0,0,&numPlatforms)");
    return count;
}

std::shared_ptr<Platform> platformAt(std::uint32_t index) {
    const std::uint32_t count = platformCount();
    // Valid indexes run from 0 to count - 1, so with no platforms every index throws.
    if (index >= count) {
        throw std::runtime_error("invalid platform ID");
    }
    std::vector<cl_platform_id> ids(count);
    check(clGetPlatformIDs(count, ids.data(), nullptr), "GetPlatformIDs(numPlatforms,clPlatformIDs,0)");
    auto platform = std::make_shared<Platform>();
    platform->id = ids[index];
    platform->profile = platformString(platform->id, CL_PLATFORM_PROFILE, "GetPlatformInfo(clPlatformID,0x0900,10000,buffer,0)");
    platform->version = platformString(platform->id, CL_PLATFORM_VERSION, "GetPlatformInfo(clPlatformID,0x0901,10000,buffer,0)");
    platform->vendor = platformString(platform->id, CL_PLATFORM_VENDOR, "GetPlatformInfo(clPlatformID,0x0903,10000,buffer,0)");
    platform->name = platformString(platform->id, CL_PLATFORM_NAME, "GetPlatformInfo(clPlatformID,0x0902,10000,buffer,0)");
    platform->extensions =
        platformString(platform->id, CL_PLATFORM_EXTENSIONS, "GetPlatformInfo(clPlatformID,0x0904,10000,buffer,0)");
    // Each device keeps the index as its way back to the platform, since a Device has no pointer
    // to its Platform. One failing device query makes the whole platform throw.
    platform->devices = platformDevices(platform->id, index);
    return platform;
}

std::vector<std::shared_ptr<Device>> platformDevices(cl_platform_id platform, std::uint64_t platformIndex) {
    cl_uint count = 0;
    // OpenCL reports a platform without devices as CL_DEVICE_NOT_FOUND, so check throws here
    // rather than an empty list being returned.
    check(clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &count),
          "GetDeviceIDs(clPlatformID,0xFFFFFFFF,0,0,&numDevices)");
    std::vector<cl_device_id> ids(count);
    check(clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, count, ids.data(), nullptr),
          "GetDeviceIDs(clPlatformID,0xFFFFFFFF,numDevices,clDeviceIDs,0)");
    std::vector<std::shared_ptr<Device>> devices;
    devices.reserve(ids.size());
    for (cl_device_id id : ids) {
        devices.push_back(deviceInfo(id, platformIndex));
    }
    return devices;
}

// Each query passes the byte width OpenCL defines for its property: 8 for the memory sizes, 4 for
// the cl_uint values, size_t for the work group. A record is returned only after every query
// succeeded, so no field is left at its default.
std::shared_ptr<Device> deviceInfo(cl_device_id id, std::uint64_t platformIndex) {
    auto device = std::make_shared<Device>();
    device->platformIndex = platformIndex;
    device->id = id;
    check(clGetDeviceInfo(id, CL_DEVICE_GLOBAL_MEM_SIZE, 8, &device->globalMemSize, nullptr),
          "GetDeviceInfo(clDeviceID,0x101F, sizeof(device->globalMemSize),&device->globalMemSize,0)");
    check(clGetDeviceInfo(id, CL_DEVICE_GLOBAL_MEM_CACHE_SIZE, 8, &device->globalCacheSize, nullptr),
          "GetDeviceInfo(clDeviceID,0x101E, sizeof(device->globalCacheSize),&device->globalCacheSize,0)");
    check(clGetDeviceInfo(id, CL_DEVICE_LOCAL_MEM_SIZE, 8, &device->localMemSize, nullptr),
          "GetDeviceInfo(clDeviceID,0x1023, sizeof(device->localMemSize),&device->localMemSize,0)");
    check(clGetDeviceInfo(id, CL_DEVICE_MAX_MEM_ALLOC_SIZE, 8, &device->maxMemAllocSize, nullptr),
          "GetDeviceInfo(clDeviceID,0x1010, sizeof(device->maxMemAllocSize),&device->maxMemAllocSize,0)");
    // Reused by the four cl_uint queries below. Each value is copied out before the next query
    // overwrites it, and check throws before a stale one could be stored.
    cl_uint value32 = 0;
    check(clGetDeviceInfo(id, CL_DEVICE_MAX_COMPUTE_UNITS, 4, &value32, nullptr),
          "GetDeviceInfo(clDeviceID,0x1002, sizeof(maxComputeUnits),&maxComputeUnits,0)");
    device->maxComputeUnits = value32;
    check(clGetDeviceInfo(id, CL_DEVICE_MAX_CLOCK_FREQUENCY, 4, &value32, nullptr),
          "GetDeviceInfo(clDeviceID,0x100C, sizeof(maxClockFrequency),&maxClockFrequency,0)");
    device->maxClockFrequency = clockFrequencyFromMegahertz(value32);
    check(clGetDeviceInfo(id, CL_DEVICE_PREFERRED_VECTOR_WIDTH_INT, 4, &value32, nullptr),
          "GetDeviceInfo(clDeviceID,0x1008, sizeof(vectorWidthInt),&vectorWidthInt,0)");
    device->vectorWidthInt = value32;
    check(clGetDeviceInfo(id, CL_DEVICE_GLOBAL_MEM_CACHELINE_SIZE, 4, &value32, nullptr),
          "GetDeviceInfo(clDeviceID,0x101D, sizeof(cacheLineSize),&cacheLineSize,0)");
    device->cacheLineSize = value32;
    std::size_t workGroup = 0;
    check(clGetDeviceInfo(id, CL_DEVICE_MAX_WORK_GROUP_SIZE, sizeof(workGroup), &workGroup, nullptr),
          "GetDeviceInfo(clDeviceID,0x1004, sizeof(maxWorkGroupSize),&maxWorkGroupSize,0)");
    device->maxWorkGroupSize = workGroup;
    device->name = deviceString(id, CL_DEVICE_NAME, "GetDeviceInfo(clDeviceID,0x102B, 10000,buffer,0)");
    device->vendor = deviceString(id, CL_DEVICE_VENDOR, "GetDeviceInfo(clDeviceID,0x102C, 10000,buffer,0)");
    return device;
}

std::vector<std::shared_ptr<Device>> allDevices() {
    std::vector<std::shared_ptr<Device>> devices;
    const std::uint32_t count = platformCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        auto platform = platformAt(i);
        // Copies shared pointers, so the devices outlive the platform record, which is dropped at
        // the end of each pass.
        devices.insert(devices.end(), platform->devices.begin(), platform->devices.end());
    }
    return devices;
}

} // namespace lumivant::clHelper
