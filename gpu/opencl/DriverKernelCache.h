#pragma once
// The driver's own cache of compiled kernels. PoCL compiles a kernel's machine code at the first
// launch of each work-group size (after the program build) and keeps it as a shared object in its
// cache folder: "<folder>/<2 letters>/<program hash>/<kernel>/<work-group size>/<kernel>.so", with
// a "last_accessed" file in each program's folder that every build of the program touches.
//
// A preparation that launches what the first renders launch leaves a record in that folder,
// "lumivant-<program cache key>-<source|binary>.kernels", naming the launches it ran and the
// compiled kernels of the programs it used. A later start is warm while the record names the same
// launches and every file it names is still there: a few file checks, no listing of the folder. A
// folder emptied or moved, or launches that changed (a record of former ones, or one written
// before records named them), make the next start cold again.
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

// The driver makes its temporary files in the folder's root as "tempfile_XXXXXX" (six letters or
// digits, then perhaps a suffix such as ".so") and leaves one of them empty for each program it
// builds. Removes the empty ones last written before `before` (the start of this process: none is
// in use by its builds): only that pattern, only in the root. Gives how many went.
std::size_t remove_driver_leftovers(const std::filesystem::path& folder, std::filesystem::file_time_type before);
// When this process started (as the file clock tells it).
std::filesystem::file_time_type process_start_time();

class DriverKernelCache {
public:
    // The record of the program text (the embedded program of the queue's texture storage when
    // empty) on the context's device, for the launches of that name. The first one of the process
    // removes the driver's leftovers of earlier processes from its folder.
    explicit DriverKernelCache(const Context& context, const std::string& source = {}, std::string launches = {});

    // The device's driver compiles kernels at their first launch and keeps them (driver_caches_kernels).
    bool applies() const { return applies_; }
    // A record of these launches exists and every compiled kernel it names is in the driver's folder.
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
