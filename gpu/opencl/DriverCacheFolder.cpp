#include "gpu/opencl/DriverCacheFolder.h"

#include "app/Log.h"
#include "app/WritableFolder.h"
#include "gpu/opencl/DriverKernelCache.h"

#include <fmt/format.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <sys/statvfs.h>
#include <unistd.h>

namespace lumivant::opencl {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDriverCacheFolderTag = "[GPU]";
constexpr std::string_view kPrivatePrefix = "lumivant-kernels-";
// File entries a program's kernels take: a folder and a few files for each kernel and work size.
constexpr std::uint64_t kRoomFileEntries = 4096;

std::string systemReason(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

std::string megabytes(std::uint64_t bytes) { return fmt::format("{:.1f} MB", static_cast<double>(bytes) / (1 << 20)); }

// What the file system the folder lies on has no room for; empty when it has room.
std::string roomRefusal(const fs::path& folder, std::uint64_t room) {
    struct statvfs about {};
    if (::statvfs(folder.c_str(), &about) != 0) {
        return systemReason("its file system cannot be asked", errno);
    }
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

// The private folder of this process; removed when it exits.
fs::path privateFolder;

void removePrivateFolder() {
    if (!privateFolder.empty()) {
        std::error_code error;
        fs::remove_all(privateFolder, error);
    }
}

fs::path temporaryBase() {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    return error ? fs::path("/tmp") : base;
}

fs::path makePrivateFolder(const fs::path& base) {
    std::string pattern = (base / fmt::format("{}{}-XXXXXX", kPrivatePrefix, ::getpid())).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    privateFolder = pattern;
    std::atexit(removePrivateFolder);
    std::at_quick_exit(removePrivateFolder);
    return privateFolder;
}

DriverCacheFolder checkDriverCacheFolder() {
    // Whatever this run uses: the folders killed processes left behind go.
    const fs::path base = temporaryBase();
    if (const std::size_t removed = remove_private_folders_of_gone_processes(base); removed > 0) {
        log(levels::info, kDriverCacheFolderTag, "Removed the private kernel folders of processes that are gone:", removed);
    }
    DriverCacheFolder cache;
    cache.folder = driver_kernel_cache_dir();
    std::string reason = driver_cache_folder_refusal(cache.folder, kDriverCacheRoomBytes);
    if (reason.empty()) {
        return cache;
    }
    const fs::path replacement = makePrivateFolder(base);
    if (replacement.empty()) {
        log(levels::error, kDriverCacheFolderTag, "The driver's kernel cache folder", cache.folder.string(), "cannot be used (" + reason +
                                     ") and no temporary folder could be made:", std::strerror(errno));
        return cache;
    }
    cache.refused = cache.folder;
    cache.reason = std::move(reason);
    cache.folder = replacement;
    ::setenv("POCL_CACHE_DIR", replacement.c_str(), 1);
    log(levels::warning, kDriverCacheFolderTag, "The driver's kernel cache folder", cache.refused.string(),
        "cannot be used (" + cache.reason + "): kernels are compiled into", cache.folder.string(),
        "for this run, removed at exit");
    if (const std::string own = driver_cache_folder_refusal(cache.folder, kDriverCacheRoomBytes); !own.empty()) {
        log(levels::error, kDriverCacheFolderTag, "The temporary kernel cache folder", cache.folder.string(), "cannot be used either:", own);
    }
    return cache;
}

} // namespace

std::string driver_cache_folder_refusal(const fs::path& folder, std::uint64_t room) {
    if (std::string refusal = writable_folder_refusal(folder); !refusal.empty()) {
        return refusal;
    }
    return roomRefusal(folder, room);
}

long private_folder_process(const std::string& name) {
    if (!name.starts_with(kPrivatePrefix)) {
        return 0;
    }
    const std::string rest = name.substr(kPrivatePrefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 9 || rest.size() != dash + 7) {
        return 0;
    }
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const auto c = static_cast<unsigned char>(rest[i]);
        if (i == dash ? c != '-' : i < dash ? std::isdigit(c) == 0 : std::isalnum(c) == 0) {
            return 0;
        }
    }
    return std::strtol(rest.c_str(), nullptr, 10);
}

std::size_t remove_private_folders_of_gone_processes(const fs::path& base) {
    std::size_t removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        const long pid = private_folder_process(it->path().filename().string());
        std::error_code typeError;
        // A process that is there, or one this user may not signal (another user's), keeps its folder.
        if (pid <= 0 || pid == ::getpid() || it->symlink_status(typeError).type() != fs::file_type::directory ||
            ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) {
            continue;
        }
        std::error_code removeError;
        removed += fs::remove_all(it->path(), removeError) > 0 ? 1 : 0;
    }
    return removed;
}

const DriverCacheFolder& ensure_driver_cache_folder() {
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
