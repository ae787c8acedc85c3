/*
 * Decides once per process which folder the driver compiles its kernels into. Leftovers of dead
 * processes go first, then the driver's usual folder is tested for writing and for room. A folder
 * that passes is kept and cleared of abandoned temporaries; one that fails is replaced by a
 * private folder, announced to the driver through POCL_CACHE_DIR. The outcome sits in a static
 * DriverCacheFolder, from which the user's notice is built.
 */
#include "gpu/opencl/DriverCacheFolder.h"

#include "app/Log.h"
#include "app/StaleTemporaries.h"
#include "app/UserEnvironment.h"
#include "app/WritableFolder.h"
#include "gpu/opencl/DriverKernelCache.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <sys/statvfs.h>

namespace lumivant::opencl {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDriverCacheFolderTag = "[GPU]";
constexpr std::string_view kPrivatePrefix = "lumivant-kernels-";
constexpr std::string_view kDriverTemporaryPrefix = "tempfile_";
// File entries a program's kernels take: a folder and a few files for each kernel and work size.
constexpr std::uint64_t kRoomFileEntries = 4096;

std::string systemReason(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

std::string megabytes(std::uint64_t bytes) { return fmt::format("{:.1f} MB", static_cast<double>(bytes) / (1 << 20)); }

// What the file system the folder lies on has no room for; empty when it has room.
std::string roomRefusal(const fs::path& folder, std::uint64_t room) {
    struct statvfs about {};
    // A file system that cannot be asked counts as a refusal, as room cannot be shown.
    if (::statvfs(folder.c_str(), &about) != 0) {
        return systemReason("its file system cannot be asked", errno);
    }
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize; widening before
    // the product keeps it from overflowing where those types are 32 bits. The 64 MB of
    // kDriverCacheRoomBytes are 16384 blocks of 4096 bytes.
    const std::uint64_t free = static_cast<std::uint64_t>(about.f_bavail) * about.f_frsize;
    if (free < room) {
        return fmt::format("{}: {} free, the driver's kernels may need {}", std::strerror(ENOSPC), megabytes(free),
                           megabytes(room));
    }
    // Some file systems count no file entries (f_files 0): only a count that ran low refuses.
    if (about.f_files > 0 && about.f_favail < kRoomFileEntries) {
        return fmt::format("{}: {} file entries free", std::strerror(ENOSPC), about.f_favail);
    }
    return {};
}

fs::path temporaryBase() {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    // The error_code overload reports an unusable temporary directory instead of throwing, and
    // /tmp then stands in.
    return error ? fs::path("/tmp") : base;
}

DriverCacheFolder checkDriverCacheFolder() {
    // Whatever this run uses: the folders killed processes left behind go.
    const fs::path base = temporaryBase();
    if (const std::size_t removed = remove_private_folders_of_gone_processes(base); removed > 0) {
        log(levels::info, kDriverCacheFolderTag, "Removed the private kernel folders of processes that are gone:", removed);
    }
    DriverCacheFolder cache;
    cache.folder = driver_kernel_cache_dir();
    // An empty reason means the folder was accepted; any text is the refusal, reused below in the
    // log and the notice.
    std::string reason = driver_cache_folder_refusal(cache.folder, kDriverCacheRoomBytes);
    if (reason.empty()) {
        if (const std::size_t removed = remove_driver_temporaries_left(cache.folder); removed > 0) {
            log(levels::info, kDriverCacheFolderTag,
                "Removed the driver's temporary files that killed compiles left:", removed);
        }
        return cache;
    }
    const fs::path replacement = makeProcessFolder(base, kPrivatePrefix); // removed at exit
    if (replacement.empty()) {
        log(levels::error, kDriverCacheFolderTag, "The driver's kernel cache folder", cache.folder.string(), "cannot be used (" + reason +
                                     ") and no temporary folder could be made:", std::strerror(errno));
        // The refused folder stays in use here. As cache.refused is still empty, replaced() is
        // false and the user gets no notice.
        return cache;
    }
    // The old path must be saved before folder is overwritten. The reason is moved, so from here
    // on only cache.reason holds the text.
    cache.refused = cache.folder;
    cache.reason = std::move(reason);
    cache.folder = replacement;
    // driver_kernel_cache_dir looks at this variable before the others, so kernel records made
    // later refer to the replacement too.
    setOwnVariable("POCL_CACHE_DIR", replacement.string());
    log(levels::warning, kDriverCacheFolderTag, "The driver's kernel cache folder", cache.refused.string(),
        "cannot be used (" + cache.reason + "): kernels are compiled into", cache.folder.string(),
        "for this run, removed at exit");
    // The replacement may lie on a full disk as well. A refusal is only logged, since there is no
    // third folder to turn to.
    if (const std::string own = driver_cache_folder_refusal(cache.folder, kDriverCacheRoomBytes); !own.empty()) {
        log(levels::error, kDriverCacheFolderTag, "The temporary kernel cache folder", cache.folder.string(), "cannot be used either:", own);
    }
    return cache;
}

} // namespace

std::string driver_cache_folder_refusal(const fs::path& folder, std::uint64_t room) {
    // Writing is tested first because that step makes a missing folder, and statvfs needs an
    // existing path.
    if (std::string refusal = writable_folder_refusal(folder); !refusal.empty()) {
        return refusal;
    }
    return roomRefusal(folder, room);
}

long private_folder_process(const std::string& name) { return processFolderOwner(name, kPrivatePrefix); }

std::size_t remove_private_folders_of_gone_processes(const fs::path& base) {
    return removeLeftBehind(base, {LeftKind::folder, private_folder_process});
}

long driver_temporary_name(const std::string& name) {
    // "tempfile_" and mkstemp's six letters or digits, with or without a suffix (".so", ".o", …).
    constexpr std::size_t kUnique = 6;
    // The length check keeps both substr calls below within the name.
    if (!name.starts_with(kDriverTemporaryPrefix) || name.size() < kDriverTemporaryPrefix.size() + kUnique) {
        return 0;
    }
    const std::string_view unique = std::string_view(name).substr(kDriverTemporaryPrefix.size(), kUnique);
    const std::string_view rest = std::string_view(name).substr(kDriverTemporaryPrefix.size() + kUnique);
    // The lambda takes unsigned char because isalnum is undefined for negative values, which a
    // plain char of a non-ASCII name can have.
    const bool letters =
        std::all_of(unique.begin(), unique.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
    // "tempfile_aB3x9Z.so" splits into "aB3x9Z" and ".so" and matches; "tempfile_aB3x9Zq" leaves
    // "q", which does not start with a dot, and gives 0.
    return letters && (rest.empty() || rest.front() == '.') ? kNoProcessNamed : 0;
}

std::size_t remove_driver_temporaries_left(const fs::path& folder) {
    // These names carry no process id, unlike the private folders, so kUnnamedLeftAfter is passed
    // along for them.
    return removeLeftBehind(folder, {LeftKind::file, driver_temporary_name, kUnnamedLeftAfter});
}

const DriverCacheFolder& ensure_driver_cache_folder() {
    // Threads arriving during the first check wait for it to finish. If it throws, nothing is
    // stored and the next call checks again.
    static const DriverCacheFolder cache = checkDriverCacheFolder();
    return cache;
}

std::string driver_cache_folder_notice(const DriverCacheFolder& cache) {
    if (!cache.replaced()) {
        return {};
    }
    return "The GPU driver's cache folder " + cache.refused.string() + " cannot be used (" + cache.reason +
           "). Lumivant uses a temporary folder in this session: pictures render, the first ones more slowly.";
}

} // namespace lumivant::opencl
