#pragma once
// The driver's kernel cache folder (driver_kernel_cache_dir) must take files before the OpenCL
// platform loads: PoCL writes every kernel it compiles there, and one it cannot write there fails
// every launch (read-only folder, a path that is a file) or ends the process inside LLVM (a disk
// that fills during a compile). ensure_driver_cache_folder checks the folder once per process: room
// for the kernels of a few programs (statvfs) and a small file made and removed. Where that fails,
// it points POCL_CACHE_DIR at a private folder "$TMPDIR/lumivant-kernels-<pid>-XXXXXX" (removed at
// exit) and logs why; kernels are then compiled again at each start: slower, but pictures render.
// At every start the private folders of processes that are gone (killed before their exit removed
// them) are removed first, and so are the driver's temporaries that killed compiles left in its
// folder (app/StaleTemporaries.h); nothing else of the driver's own is touched.
//
// The first call may change the environment, which another thread may be reading: programs call it,
// through prepare_driver_environment (gpu/opencl/DriverEnvironment.h), first thing in main, before any
// thread starts. The first OpenCL call of the process (clHelper::platformCount) does too, for
// programs (the tests) that do not.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace lumivant::opencl {

struct DriverCacheFolder {
    std::filesystem::path folder; // the folder the driver uses in this process
    std::filesystem::path refused; // the folder it would have used; empty when that one was taken
    std::string reason;            // why it was refused; empty when it was not

    bool replaced() const { return !refused.empty(); }
};

// Free bytes the folder's file system must have: a program's compiled kernels are a few MB (about
// 1.5 MB for this program's), and a compile that finds the disk full ends the process.
constexpr std::uint64_t kDriverCacheRoomBytes = 64u << 20;

// Empty when the folder (made when missing) takes a small new file (app/WritableFolder.h) and its
// file system has `room` bytes free; otherwise what failed, with the system's reason.
std::string driver_cache_folder_refusal(const std::filesystem::path& folder, std::uint64_t room);

// The name of a private folder of process `pid`, "lumivant-kernels-<pid>-" and six letters or
// digits; 0 for any other name.
long private_folder_process(const std::string& name);
// Removes the private folders in `base` whose process is gone; gives how many went.
std::size_t remove_private_folders_of_gone_processes(const std::filesystem::path& base);

// A temporary the driver writes a kernel into and renames once written ("tempfile_" and six
// letters or digits, with a suffix or none): kNoProcessNamed; 0 for any other name.
long driver_temporary_name(const std::string& name);
// Removes the driver's temporaries that killed compiles left in its folder; gives how many went.
std::size_t remove_driver_temporaries_left(const std::filesystem::path& folder);

// Checks the driver's folder once; later calls give the first answer. Thread-safe.
const DriverCacheFolder& ensure_driver_cache_folder();

// The text for the user when the folder was replaced; empty when it was not.
std::string driver_cache_folder_notice(const DriverCacheFolder& cache);

} // namespace lumivant::opencl
