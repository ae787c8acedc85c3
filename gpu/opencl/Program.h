#pragma once
// Building the OpenCL program for a device, with the device binary cached on disk where that pays:
// the file "<16 hex digits of the text's hash>_<hex hash of device name, driver and device
// version>" in the "gpu_cache" folder. A driver that keeps its own cache of compiled kernels (PoCL)
// builds from source every time and its binaries are never read back: PoCL compiles a kernel's
// machine code at its first launch and keeps it, and asking it for CL_PROGRAM_BINARIES makes it
// compile every kernel of the program at once, on one thread. Elsewhere a program built from
// source has its binary stored by a background thread once store_program_binaries() is called
// (after the first render), so the build is not paid twice and the render does not wait for it.
// Builds and cache-file reads and writes are serialised by the process-wide build lock, which is
// only ever taken after the launch mutex, never before it.
#include "gpu/opencl/Context.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace lumivant::opencl {

// "-cl-std=CL2.0 -cl-kernel-arg-info -cl-unsafe-math-optimizations -cl-single-precision-constant"
extern const char* const kBuildOptions;

std::mutex& build_lock();

// The options every build starts with (kBuildOptions unless replaced). Replacing them, as a test
// does to see the fallback work, also forgets which options each device accepted.
void set_build_options(const std::string& options);
std::string build_options();

// The cache folder; empty means the application's "gpu_cache" folder.
void set_program_cache_dir(const std::string& dir);
std::string program_cache_dir();

// How programs were made in this process (diagnostics and tests).
struct ProgramStats {
    std::uint64_t source_builds = 0;   // programs compiled from source text
    std::uint64_t binary_loads = 0;    // programs created from a cached binary
    std::uint64_t rejected_binaries = 0; // cache files the driver refused (deleted, rebuilt)
    std::uint64_t stored_binaries = 0;   // cache files written
};
ProgramStats program_stats();

// Whether programs go through the binary cache: decided per device (automatic), or forced. The
// environment variable LUMIVANT_PROGRAM_BINARY_CACHE=on|off (read once) forces it too;
// set_binary_cache wins.
enum class BinaryCache { automatic, on, off };
void set_binary_cache(BinaryCache mode);
// The driver keeps compiled kernels itself: PoCL, unless its kernel cache is switched off
// (POCL_KERNEL_CACHE=0).
bool driver_caches_kernels(cl_device_id device);
// Whether this device's programs are loaded from and stored into the binary cache.
bool uses_binary_cache(cl_device_id device);

// Starts storing, on a background thread, the binaries of programs built from source since the
// last call (nothing when there are none). Called after a render.
void store_program_binaries();
// Waits until every binary handed to the background thread is stored.
void wait_for_program_binaries();

class Function {
public:
    explicit Function(const Context& context) : context_(context) {}

    // CL_DEVICE_NAME; throws "Unable to get OpenCL device info".
    std::string device_name() const;
    std::string cache_key(const std::string& source) const;
    std::string cache_path(const std::string& source) const;
    bool has_cached_binary(const std::string& source) const;
    // Builds from source and stores the binary (only builds on a device without the binary
    // cache); false only when the context has no device.
    bool build_and_store_binary(const std::string& source, const std::string& name = {}) const;
    // A built program: from the cached binary when the device uses the cache, one exists and the
    // driver accepts it; otherwise from the source, once (its binary is then stored after the
    // next store_program_binaries() when the device uses the cache).
    cl_program make_program(const std::string& source, const std::string& name, const std::string& kernel_name) const;

    // The options a device builds with: the fixed options, or, when the device refuses
    // -cl-std=CL2.0, the same with the highest OpenCL C version it reports.
    static std::string fallback_options(cl_device_id device);

private:
    // Device identity in the cache key: name, driver version and device version.
    std::string device_identity() const;
    const std::string& resolve(const std::string& source, std::string& storage) const;
    // Builds with the device's options (retrying with the fallback); returns the status and fills the log.
    cl_int build(cl_program program, std::string& log) const;
    // A program built from the source text; throws `failure` with the build log when it does not build.
    cl_program build_from_source(const std::string& text, const std::string& failure) const;

    Context context_;
};

} // namespace lumivant::opencl
