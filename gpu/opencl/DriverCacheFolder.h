#pragma once
// The driver's kernel cache folder (driver_kernel_cache_dir) must take files before the OpenCL
// platform loads: PoCL writes every kernel it compiles there, and one it cannot write there fails
// every launch (read-only folder, a path that is a file) or ends the process inside LLVM (a full
// disk). ensure_driver_cache_folder checks the folder once per process by writing a probe file with
// some headroom; where that fails, it points POCL_CACHE_DIR at a private temporary folder for this
// process (removed at exit) and logs why. Kernels are then compiled again at each start: slower,
// but pictures render. The first OpenCL call of the process (clHelper::platformCount) runs it.
#include <cstddef>
#include <filesystem>
#include <string>

namespace lumivant::opencl {

struct DriverCacheFolder {
    std::filesystem::path folder; // the folder the driver uses in this process
    std::filesystem::path refused; // the folder it would have used; empty when that one took the probe
    std::string reason;            // why it was refused; empty when it was not

    bool replaced() const { return !refused.empty(); }
};

// Bytes the probe writes: a compiled kernel is tens of kilobytes, a program's cache a few MB.
constexpr std::size_t kDriverCacheProbeBytes = 4u << 20;

// Empty when the folder (made when missing) takes a file of `bytes`; otherwise what failed, with the
// system's reason. Removes its probe file.
std::string driver_cache_folder_refusal(const std::filesystem::path& folder, std::size_t bytes);

// Checks the driver's folder once; later calls give the first answer. Thread-safe; the first call
// changes the process environment, so it belongs before the OpenCL platform loads.
const DriverCacheFolder& ensure_driver_cache_folder();

// The text for the user when the folder was replaced; empty when it was not.
std::string driver_cache_folder_notice(const DriverCacheFolder& cache);

} // namespace lumivant::opencl
