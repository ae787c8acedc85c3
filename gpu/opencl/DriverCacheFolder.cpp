#include "gpu/opencl/DriverCacheFolder.h"

#include "app/Log.h"
#include "gpu/opencl/DriverKernelCache.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace lumivant::opencl {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTag = "[GPU]";

std::string systemReason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Writes `bytes` of zeros to a new file and makes them reach the disk; empty when it did.
std::string writeProbe(const fs::path& file, std::size_t bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return systemReason("cannot create a file there");
    }
    std::string failure;
    const std::vector<char> block(64 * 1024, '\0');
    for (std::size_t written = 0; written < bytes && failure.empty();) {
        const ssize_t n = ::write(fd, block.data(), std::min(block.size(), bytes - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            failure = n < 0 ? systemReason("cannot write a file there") : "cannot write a file there";
        } else {
            written += static_cast<std::size_t>(n);
        }
    }
    if (failure.empty() && ::fsync(fd) != 0) {
        failure = systemReason("cannot write a file there");
    }
    ::close(fd);
    ::unlink(file.c_str());
    return failure;
}

// The private folder of this process; removed when it exits.
fs::path privateFolder;

void removePrivateFolder() {
    if (!privateFolder.empty()) {
        std::error_code error;
        fs::remove_all(privateFolder, error);
    }
}

fs::path makePrivateFolder() {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error) {
        base = "/tmp";
    }
    std::string pattern = (base / "lumivant-kernels-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    privateFolder = pattern;
    std::atexit(removePrivateFolder);
    std::at_quick_exit(removePrivateFolder);
    return privateFolder;
}

DriverCacheFolder checkDriverCacheFolder() {
    DriverCacheFolder cache;
    cache.folder = driver_kernel_cache_dir();
    std::string reason = driver_cache_folder_refusal(cache.folder, kDriverCacheProbeBytes);
    if (reason.empty()) {
        return cache;
    }
    const fs::path replacement = makePrivateFolder();
    if (replacement.empty()) {
        log(levels::error, kTag, "The driver's kernel cache folder", cache.folder.string(), "cannot be used (" + reason +
                                     ") and no temporary folder could be made:", std::strerror(errno));
        return cache;
    }
    cache.refused = cache.folder;
    cache.reason = std::move(reason);
    cache.folder = replacement;
    ::setenv("POCL_CACHE_DIR", replacement.c_str(), 1);
    log(levels::warning, kTag, "The driver's kernel cache folder", cache.refused.string(),
        "cannot be used (" + cache.reason + "): kernels are compiled into", cache.folder.string(),
        "for this run, removed at exit");
    if (const std::string own = driver_cache_folder_refusal(cache.folder, kDriverCacheProbeBytes); !own.empty()) {
        log(levels::error, kTag, "The temporary kernel cache folder", cache.folder.string(), "cannot be used either:", own);
    }
    return cache;
}

} // namespace

std::string driver_cache_folder_refusal(const fs::path& folder, std::size_t bytes) {
    std::error_code error;
    if (fs::exists(folder, error) && !fs::is_directory(folder, error)) {
        return "it is not a folder";
    }
    fs::create_directories(folder, error);
    if (error) {
        return "cannot make the folder: " + error.message();
    }
    return writeProbe(folder / (".lumivant-probe-" + std::to_string(::getpid())), bytes);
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
