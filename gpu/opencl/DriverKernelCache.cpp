#include "gpu/opencl/DriverKernelCache.h"

#include "app/CacheFolder.h"
#include "app/Log.h"
#include "app/StaleTemporaries.h"
#include "app/WholeFileWrite.h"
#include "catalog/FsUtil.h"
#include "gpu/Hash.h"
#include "gpu/ProgramSource.h"
#include "gpu/TextureStorage.h"
#include "gpu/opencl/FolderSetting.h"
#include "gpu/opencl/Program.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

namespace lumivant::opencl {

namespace fs = std::filesystem;

namespace {

// Its layout's version: a record of another layout is cold.
constexpr const char* kRecordHeader = "lumivant compiled kernels 2";
// The record's second line: "launches: " and the name of the launches that compiled its kernels.
constexpr const char* kLaunchesField = "launches: ";
// The last line: a record cut short (a crash or a full disk under its write) lacks it and is cold.
constexpr const char* kRecordEnd = "end";
constexpr const char* kProgramStamp = "last_accessed";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// Only "<2 letters>/<program hash>/<kernel>/<work-group size>/<kernel>.so": the driver links into
// temporary "tempfile_*.so" files and renames them, and a record naming one would never be warm.
bool is_compiled_kernel(const fs::path& relative) {
    const std::vector<fs::path> parts(relative.begin(), relative.end());
    return parts.size() == 5 && parts[0].string().size() == 2 && parts[4].extension() == ".so" &&
           parts[4].stem() == parts[2];
}

// A text the driver reports: `ask(size, value, &needed)` is clGetDeviceInfo or clGetPlatformInfo of
// one field. Empty when it is not reported.
template <class Ask>
std::string reported_text(Ask ask) {
    std::size_t size = 0;
    if (ask(0, nullptr, &size) != CL_SUCCESS) {
        return {};
    }
    std::string text(size, '\0');
    if (ask(size, text.data(), nullptr) != CL_SUCCESS) {
        return {};
    }
    return text.substr(0, text.find('\0'));
}

// "<2 letters>/<program hash>" of a path relative to the folder.
fs::path program_of(const fs::path& relative) {
    auto part = relative.begin();
    fs::path program = *part;
    if (++part != relative.end()) {
        program /= *part;
    }
    return program;
}

// The programs whose stamp was touched since the time (their build ran then).
std::set<fs::path> programs_touched_since(const fs::path& folder, fs::file_time_type since) {
    std::set<fs::path> programs;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it.depth() == 1 && it->is_directory(error)) {
            std::error_code stampError;
            const fs::file_time_type touched = fs::last_write_time(it->path() / kProgramStamp, stampError);
            if (!stampError && touched >= since) {
                programs.insert(fs::relative(it->path(), folder, stampError));
            }
            it.disable_recursion_pending();
        }
    }
    return programs;
}

} // namespace

fs::path driver_kernel_cache_dir() {
    if (const std::string dir = environment("POCL_CACHE_DIR"); !dir.empty()) {
        return dir;
    }
    if (const std::string cache = environment("XDG_CACHE_HOME"); !cache.empty()) {
        return fs::path(cache) / "pocl" / "kcache";
    }
    return fs::path(environment("HOME")) / ".cache" / "pocl" / "kcache";
}

namespace {
FolderSetting& records_dir_setting() {
    static FolderSetting setting;
    return setting;
}
} // namespace

void set_driver_kernel_records_dir(const fs::path& folder) { records_dir_setting().set(folder); }

fs::path driver_kernel_records_dir() {
    const fs::path folder = records_dir_setting().get_or([] { return fs::path(paths::cacheDir()) / "driver-kernels"; });
    std::error_code error;
    fs::create_directories(folder, error);
    // What a run killed while it wrote a record left behind.
    removeLeftBehindOnce(folder, writerTemporaries());
    return folder;
}

std::set<std::string> compiled_kernel_files(const fs::path& folder) {
    std::set<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        const fs::path relative = fs::relative(it->path(), folder, typeError);
        if (!typeError && is_compiled_kernel(relative) && it->is_regular_file(typeError)) {
            files.insert(relative.generic_string());
        }
    }
    return files;
}

std::string driver_version(cl_device_id device) {
    cl_platform_id platform = nullptr; // left so when not reported: its version is then empty
    clGetDeviceInfo(device, CL_DEVICE_PLATFORM, sizeof(platform), &platform, nullptr);
    const std::string platformVersion = reported_text([&](std::size_t size, void* value, std::size_t* needed) {
        return clGetPlatformInfo(platform, CL_PLATFORM_VERSION, size, value, needed);
    });
    const std::string driverVersion = reported_text([&](std::size_t size, void* value, std::size_t* needed) {
        return clGetDeviceInfo(device, CL_DRIVER_VERSION, size, value, needed);
    });
    return platformVersion + "\n" + driverVersion;
}

std::string kernel_record_name(const KernelRecordKey& key) {
    return fmt::format("lumivant-{}-{}-{:016x}-{:016x}-{:016x}.kernels", key.program,
                       key.fromBinary ? "binary" : "source", fnv1a_hash(key.driver),
                       fnv1a_hash(key.folder.lexically_normal().string()), fnv1a_hash(key.launches));
}

DriverKernelCache::DriverKernelCache(const Context& context, const std::string& source, std::string launches) {
    if (!driver_caches_kernels(context.device())) {
        return;
    }
    std::string text = source;
    if (text.empty()) {
        embeddedKernelSource(text, texture_storage(context.get_command_queue()));
    }
    *this = DriverKernelCache(KernelRecordKey{.program = Function(context).cache_key(text),
                                              .fromBinary = uses_binary_cache(context.device()),
                                              .driver = driver_version(context.device()),
                                              .folder = driver_kernel_cache_dir(),
                                              .launches = std::move(launches)});
}

DriverKernelCache::DriverKernelCache(const KernelRecordKey& key)
    : applies_(true), folder_(key.folder), record_(driver_kernel_records_dir() / kernel_record_name(key)),
      launches_(key.launches) {}

bool DriverKernelCache::warm() const {
    if (!applies_) {
        return true;
    }
    // Only a regular file is read: a FIFO in the record's place would block the start.
    const std::optional<std::string> text = fsutil::readWholeFile(record_.string());
    if (!text) {
        return false;
    }
    std::istringstream in(*text);
    std::string line;
    if (!std::getline(in, line) || line != kRecordHeader) {
        return false;
    }
    // Other launches may compile kernels these do not; so may the same ones before they were named.
    if (!std::getline(in, line) || line != kLaunchesField + launches_) {
        return false;
    }
    std::size_t named = 0;
    while (std::getline(in, line)) {
        if (line == kRecordEnd) {
            return named > 0; // a record naming no kernel vouches for none
        }
        // A kernel removed since (the driver's cache cleaned) is compiled again.
        std::error_code error;
        if (!fs::is_regular_file(folder_ / line, error)) {
            return false;
        }
        ++named;
    }
    return false;
}

std::size_t DriverKernelCache::compile(const std::function<void()>& launches) const {
    if (!applies_) {
        launches();
        return 0;
    }
    // A program's stamp may read up to a clock tick earlier than this moment.
    const fs::file_time_type start = fs::file_time_type::clock::now() - std::chrono::seconds(1);
    const std::set<std::string> before = compiled_kernel_files(folder_);
    launches();
    const std::set<std::string> after = compiled_kernel_files(folder_);

    std::set<fs::path> programs = programs_touched_since(folder_, start);
    std::size_t compiled = 0;
    for (const std::string& file : after) {
        if (!before.contains(file)) {
            ++compiled;
            programs.insert(program_of(file));
        }
    }
    std::string record = std::string(kRecordHeader) + "\n" + kLaunchesField + launches_ + "\n";
    std::size_t named = 0;
    for (const std::string& file : after) {
        if (programs.contains(program_of(file))) {
            record += file + "\n";
            ++named;
        }
    }
    record += std::string(kRecordEnd) + "\n";
    if (named == 0) {
        log(levels::warning, "[GPU]", "No compiled kernels found in the driver's cache", folder_.string());
    } else if (!writeWholeFile(record_, record)) {
        log(levels::warning, "[GPU]", "The record of compiled kernels could not be written", record_.string());
    }
    return compiled;
}

} // namespace lumivant::opencl
