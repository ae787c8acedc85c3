#pragma once
// The driver's own cache of compiled kernels. PoCL compiles a kernel's machine code at the first
// launch of each work-group size (after the program build) and keeps it as a shared object in its
// cache folder: "<folder>/<2 letters>/<program hash>/<kernel>/<work-group size>/<kernel>.so", with
// a "last_accessed" file in each program's folder that every build of the program touches.
//
// A preparation that launches what the first renders launch leaves a record in the program's own
// cache folder (paths::cacheDir() + "/driver-kernels"), named for what decides which files the
// driver compiles into (kernel_record_name), naming the launches it ran and the compiled kernels of
// the programs it used, relative to the driver's folder, and closed by an end line; records of
// other launches stand beside it. Nothing of the driver's is written or removed.
// A later start is warm while the record names the same launches and every file it names is still
// there: a few file checks, no listing of the folder. A folder emptied or moved, another version of
// the driver (it compiles into other files and keeps the former ones), launches that changed, or a
// record cut short make the next start cold again.
#include "gpu/opencl/Context.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace lumivant::opencl {

// PoCL's cache folder: POCL_CACHE_DIR, else $XDG_CACHE_HOME/pocl/kcache, else ~/.cache/pocl/kcache.
std::filesystem::path driver_kernel_cache_dir();

// The compiled kernels (shared objects) in the folder, as paths relative to it.
std::set<std::string> compiled_kernel_files(const std::filesystem::path& folder);

// The folder of the records: paths::cacheDir() (app/CacheFolder.h) + "/driver-kernels" unless
// another was set, created.
std::filesystem::path driver_kernel_records_dir();
// Another folder for the records; empty goes back to the default. For processes that share one
// driver folder and one program cache folder but each have a cache folder of their own (tests).
void set_driver_kernel_records_dir(const std::filesystem::path& folder);

// The driver's version as the device reports it: its platform's version (for PoCL its own version
// and the LLVM it compiles with) and the device's driver version.
std::string driver_version(cl_device_id device);

// What a record is named for: a record is read only by what would find the same compiled kernels.
struct KernelRecordKey {
    std::string program;           // the program's cache key (its text and the device)
    bool fromBinary = false;       // a program made from a binary is another program to the driver
    std::string driver;            // driver_version
    std::filesystem::path folder;  // the driver's folder
    std::string launches;          // the name of the launches
};
// "lumivant-<program>-<source|binary>-<hash of the driver>-<hash of the folder>-<hash of the
// launches>.kernels"
std::string kernel_record_name(const KernelRecordKey& key);

class DriverKernelCache {
public:
    // The record of the program text (the embedded program of the queue's texture storage when
    // empty) on the context's device and driver, for the launches of that name, in the driver's
    // present folder.
    explicit DriverKernelCache(const Context& context, const std::string& source = {}, std::string launches = {});
    // The record of that key, for a driver that keeps compiled kernels.
    explicit DriverKernelCache(const KernelRecordKey& key);

    // The device's driver compiles kernels at their first launch and keeps them (driver_caches_kernels).
    bool applies() const { return applies_; }
    // A whole record of these launches exists and every compiled kernel it names is in the driver's folder.
    bool warm() const;
    // Runs the launches, then records the compiled kernels of every program the launches built or
    // compiled kernels of. Gives the number of kernels compiled meanwhile. Exceptions of the
    // launches reach the caller, and no record is written then.
    std::size_t compile(const std::function<void()>& launches) const;

    const std::filesystem::path& folder() const { return folder_; }
    const std::filesystem::path& record_path() const { return record_; }

private:
    bool applies_ = false;
    std::filesystem::path folder_;
    std::filesystem::path record_;
    std::string launches_;
};

} // namespace lumivant::opencl
