/*
 * Turns kernel source text into built OpenCL programs, reusing device binaries kept on disk where
 * the device is set to use them. A request first tries the file named after the source and device;
 * a missing or refused file leads to a source build, whose program is then queued with its path. A
 * later call hands the queue to a worker thread, which reads the binaries from the driver and
 * writes them for future runs. The build lock guards the option strings, the builds and the file
 * writes, while the queue has its own mutex. Where both are needed, the build lock is taken first,
 * so the worker lets go of the queue mutex before asking for the build lock.
 */
#include "gpu/opencl/Program.h"

#include "app/BackgroundWork.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "app/StaleTemporaries.h"
#include "app/WholeFileWrite.h"
#include "gpu/Hash.h"
#include "gpu/ProgramSource.h"
#include "gpu/opencl/FolderSetting.h"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace lumivant::opencl {

const char* const kBuildOptions =
    "-cl-std=CL2.0 -cl-kernel-arg-info -cl-unsafe-math-optimizations -cl-single-precision-constant";

namespace {

FolderSetting& cache_dir_setting() {
    static FolderSetting setting;
    return setting;
}

// The first options of every build (guarded by the build lock).
std::string& first_options() {
    static std::string options = kBuildOptions;
    return options;
}

// Atomic so that program_stats() can read the counters without waiting for a build that holds the
// build lock.
std::atomic<std::uint64_t> g_source_builds{0};
std::atomic<std::uint64_t> g_binary_loads{0};
std::atomic<std::uint64_t> g_rejected_binaries{0};
std::atomic<std::uint64_t> g_stored_binaries{0};
std::atomic<BinaryCache> g_binary_cache{BinaryCache::automatic};

// The options each device builds with once the fixed ones were refused (guarded by the build lock).
std::map<cl_device_id, std::string>& device_options() {
    static std::map<cl_device_id, std::string> options;
    return options;
}

// Asks for the size first, then for the text. A failed query gives an empty string, so a caller
// cannot tell failure from an empty answer.
std::string device_string(cl_device_id device, cl_device_info what) {
    std::size_t size = 0;
    if (clGetDeviceInfo(device, what, 0, nullptr, &size) != CL_SUCCESS || size == 0) {
        return {};
    }
    std::string text(size, '\0');
    if (clGetDeviceInfo(device, what, size, text.data(), nullptr) != CL_SUCCESS) {
        return {};
    }
    // The reported size counts the terminating zero, which must not stay in the text because these
    // strings are joined and hashed. "PoCL" arrives as 5 bytes and leaves as 4.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
}

// The log belongs to the latest build of this program on the device, so it has to be fetched
// before another build and before the program is released.
std::string build_log(cl_program program, cl_device_id device) {
    std::size_t size = 0;
    clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
    std::string log(size, '\0');
    if (size > 0) {
        clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr);
    }
    return log;
}

// The bracketed number is the log's length, so a driver that gives no log shows as [0] and not as
// a message cut short.
std::string with_build_log(std::string message, const std::string& log) {
    return message + " \n[" + std::to_string(log.size()) + "] " + log;
}

// Some drivers crash on a damaged binary instead of refusing it, so every cache file has a
// "<file>.check" beside it with the binary's length and FNV-1a hash, and only a binary that
// matches its check is handed to the driver.
std::string check_text(const std::vector<std::uint8_t>& binary) {
    // A 4096-byte binary gives "4096 ", 16 hex digits and a newline. Both the writer and
    // matches_check() use this function, so a changed format makes existing files count as
    // damaged, and they are then rebuilt.
    return fmt::format("{} {:016x}\n", binary.size(), fnv1a_hash(binary.data(), binary.size()));
}

std::string check_path(const std::string& path) {
    return path + ".check";
}

// Both callers hold the build lock, which keeps make_program() from reading a pair half written.
// The binary goes first and its check last: if the second write fails, the binary has no check or
// an old one that does not fit, and it is rejected on the next load. Failure is logged, not
// thrown, because the built program is usable without its file.
void write_cache_files(const std::string& path, const std::vector<std::uint8_t>& binary) {
    const std::string check = check_text(binary);
    if (!writeWholeFile(path, std::string_view(reinterpret_cast<const char*>(binary.data()), binary.size())) ||
        !writeWholeFile(check_path(path), check)) {
        lumivant::log(levels::warning, "[GPU]", "Program binary could not be stored", path);
        return;
    }
    ++g_stored_binaries;
}

// The device binary of a program built for its one device.
std::vector<std::uint8_t> program_binary(cl_program program) {
    cl_uint devices = 0;
    if (clGetProgramInfo(program, CL_PROGRAM_NUM_DEVICES, sizeof(devices), &devices, nullptr) != CL_SUCCESS ||
        devices == 0) {
        throw std::runtime_error("Unable to get CL_PROGRAM_NUM_DEVICES");
    }
    // The driver copies each binary into memory the caller supplies, so the sizes must be known
    // and the buffers allocated before the binaries are requested.
    std::vector<std::size_t> sizes(devices, 0);
    if (clGetProgramInfo(program, CL_PROGRAM_BINARY_SIZES, sizes.size() * sizeof(std::size_t), sizes.data(), nullptr) !=
        CL_SUCCESS) {
        throw std::runtime_error("Unable to get CL_PROGRAM_BINARY_SIZES");
    }
    std::vector<std::vector<std::uint8_t>> binaries(devices);
    std::vector<unsigned char*> pointers(devices, nullptr);
    for (cl_uint i = 0; i < devices; ++i) {
        binaries[i].resize(sizes[i]);
        pointers[i] = binaries[i].data();
    }
    if (clGetProgramInfo(program, CL_PROGRAM_BINARIES, pointers.size() * sizeof(unsigned char*), pointers.data(),
                         nullptr) != CL_SUCCESS) {
        throw std::runtime_error("Unable to get CL_PROGRAM_BINARIES");
    }
    // Programs here are built for one device, so the first entry is the one wanted.
    return std::move(binaries[0]);
}

// Stores the binaries of programs built from source on a thread of its own, so that neither the
// build nor the first render waits for the driver to hand the binary out.
class BinaryStore {
public:
    // Keeps the program until its binary is stored; a path already waiting is not stored twice.
    void defer(cl_program program, const std::string& path) {
        // make_program() gets here with the build lock held. Code that holds this mutex must
        // therefore not wait for the build lock, or the two threads could block each other.
        std::lock_guard lock(mutex_);
        for (const auto& job : deferred_) {
            if (job.path == path) {
                return;
            }
        }
        // The caller owns the program it gets from make_program() and may release it at any time.
        // This extra reference keeps it alive until the worker has read the binary.
        clRetainProgram(program);
        deferred_.push_back({program, path});
    }

    // Moves the waiting jobs to the worker's queue and creates the worker on the first call that
    // has something to store. Later calls find it running and just wake it.
    void start() {
        {
            std::lock_guard lock(mutex_);
            if (deferred_.empty()) {
                return;
            }
            for (auto& job : deferred_) {
                started_.push_back(std::move(job));
            }
            // The moved jobs carry their program references with them, so clearing the old entries
            // must not release anything.
            deferred_.clear();
            if (!worker_.running()) {
                worker_ = BackgroundWork::program().startService("[GPU] program binary store",
                                                                    [this](std::stop_token stop) { run(stop); });
            }
            if (!worker_.running()) {
                drop_started(); // the program leaves: nobody would store them, nor should wait() wait
            }
        }
        changed_.notify_all();
    }

    // Must not be called with the build lock held: the worker needs that lock to write its files,
    // and neither side would get further.
    void wait() {
        std::unique_lock lock(mutex_);
        // The queue alone is not enough. The worker takes a job out before storing it, so with the
        // last job in progress the queue is empty and busy_ is still true.
        changed_.wait(lock, [this] { return started_.empty() && !busy_; });
    }

private:
    struct Job {
        cl_program program = nullptr;
        std::string path;
    };

    // Under the lock.
    void drop_started() {
        for (Job& job : started_) clReleaseProgram(job.program);
        started_.clear();
    }

    void run(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        // On a stop request this wait returns whether jobs remain, so the loop still works through
        // the queue and ends once it is empty.
        while (changed_.wait(lock, stop, [this] { return !started_.empty(); })) {
            Job job = std::move(started_.front());
            started_.pop_front();
            busy_ = true;
            // Unlocked while the job is stored, so defer(), start() and wait() are not held up by
            // the driver or the disk, and so the build lock below is never requested under this
            // mutex.
            lock.unlock();
            try {
                // Read before the build lock is taken, because the driver may take long to produce
                // the binary and other builds can go on meanwhile.
                const std::vector<std::uint8_t> binary = program_binary(job.program);
                std::lock_guard build(build_lock());
                write_cache_files(job.path, binary);
            } catch (const std::exception& e) {
                lumivant::log(levels::warning, "[GPU]", "Program binary could not be read back", e.what());
            }
            // Gives back the reference taken in defer(), also after a failed read, which the
            // handler above has only logged.
            clReleaseProgram(job.program);
            lock.lock();
            busy_ = false;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Job> deferred_;
    std::deque<Job> started_;
    bool busy_ = false;
    BackgroundThread worker_; // last: stopped before the queues it works on go
};

BinaryStore& binary_store() {
    static BinaryStore store;
    return store;
}

// A missing check file reads as an empty string, which never equals a check text, so a binary
// without its check is refused just like a damaged one.
bool matches_check(const std::string& path, const std::vector<std::uint8_t>& binary) {
    std::ifstream in(check_path(path), std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !binary.empty() && stored == check_text(binary);
}

void remove_cache_files(const std::string& path) {
    // Errors are ignored because either file may already be gone, and the caller rebuilds from
    // source in any case.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::filesystem::remove(check_path(path), ignored);
}

} // namespace

std::mutex& build_lock() {
    static std::mutex mutex;
    return mutex;
}

// Takes the build lock itself, so it must not be called with that lock held. The remembered
// options have to go too, since build() uses a device's entry before it looks at the first
// options.
void set_build_options(const std::string& options) {
    std::lock_guard lock(build_lock());
    first_options() = options;
    device_options().clear();
}

std::string build_options() {
    std::lock_guard lock(build_lock());
    return first_options();
}

void set_program_cache_dir(const std::string& dir) { cache_dir_setting().set(dir); }

std::string program_cache_dir() {
    const std::string folder =
        cache_dir_setting().get_or([] { return std::filesystem::path(paths::gpuCacheDir()); }).string();
    // What a run killed while it stored a binary left behind.
    removeLeftBehindOnce(folder, writerTemporaries());
    return folder;
}

// The four counters are read one after another, so a build running at the same time can show in
// one and not yet in the next.
ProgramStats program_stats() {
    return {g_source_builds.load(), g_binary_loads.load(), g_rejected_binaries.load(), g_stored_binaries.load()};
}

void set_binary_cache(BinaryCache mode) { g_binary_cache = mode; }

bool driver_caches_kernels(cl_device_id device) {
    cl_platform_id platform = nullptr;
    if (clGetDeviceInfo(device, CL_DEVICE_PLATFORM, sizeof(platform), &platform, nullptr) != CL_SUCCESS) {
        return false;
    }
    std::size_t size = 0;
    std::string name;
    if (clGetPlatformInfo(platform, CL_PLATFORM_NAME, 0, nullptr, &size) == CL_SUCCESS && size > 0) {
        name.resize(size);
        clGetPlatformInfo(platform, CL_PLATFORM_NAME, size, name.data(), nullptr);
    }
    // Either sign is enough: the platform's name or "PoCL" in the device version. Only the exact
    // value "0" counts as switched off; an unset variable or any other text leaves the driver's
    // cache assumed on.
    const bool pocl = name.find("Portable Computing Language") != std::string::npos ||
                      device_string(device, CL_DEVICE_VERSION).find("PoCL") != std::string::npos;
    const char* kernel_cache = std::getenv("POCL_KERNEL_CACHE");
    return pocl && (kernel_cache == nullptr || std::string(kernel_cache) != "0");
}

namespace {
// LUMIVANT_PROGRAM_BINARY_CACHE=on|off, read once with the first program of the process.
BinaryCache binary_cache_in_environment() {
    static const BinaryCache forced = [] {
        const char* value = std::getenv("LUMIVANT_PROGRAM_BINARY_CACHE");
        const std::string_view word = value != nullptr ? value : "";
        // The words must match exactly; anything else, such as "ON" or "1", leaves the choice to
        // the device.
        return word == "on" ? BinaryCache::on : word == "off" ? BinaryCache::off : BinaryCache::automatic;
    }();
    return forced;
}
} // namespace

// The first setting that is not automatic decides: the value set in the program, then the
// environment, then the driver. With the program set to on and the environment to off, the answer
// is true.
bool uses_binary_cache(cl_device_id device) {
    BinaryCache mode = g_binary_cache.load();
    if (mode == BinaryCache::automatic) {
        mode = binary_cache_in_environment();
    }
    if (mode != BinaryCache::automatic) {
        return mode == BinaryCache::on;
    }
    return !driver_caches_kernels(device);
}

void store_program_binaries() { binary_store().start(); }

void wait_for_program_binaries() { binary_store().wait(); }

std::string Function::fallback_options(cl_device_id device) {
    // OpenCL 3.0 devices list every OpenCL C version they accept; older ones report one.
    int best_major = 0;
    int best_minor = 0;
    std::size_t size = 0;
    if (clGetDeviceInfo(device, CL_DEVICE_OPENCL_C_ALL_VERSIONS, 0, nullptr, &size) == CL_SUCCESS && size > 0) {
        std::vector<cl_name_version> versions(size / sizeof(cl_name_version));
        if (clGetDeviceInfo(device, CL_DEVICE_OPENCL_C_ALL_VERSIONS, size, versions.data(), nullptr) == CL_SUCCESS) {
            for (const auto& v : versions) {
                const int major = static_cast<int>(CL_VERSION_MAJOR(v.version));
                const int minor = static_cast<int>(CL_VERSION_MINOR(v.version));
                // Compares major before minor, so a device listing 1.2, 3.0 and 2.0 ends with 3.0
                // whatever the order of the list.
                if (major > best_major || (major == best_major && minor > best_minor)) {
                    best_major = major;
                    best_minor = minor;
                }
            }
        }
    }
    // Still zero when the list query failed or gave no version, as on devices older than that
    // query.
    if (best_major == 0) {
        // "OpenCL C <major>.<minor> <vendor text>"
        const std::string text = device_string(device, CL_DEVICE_OPENCL_C_VERSION);
        // "OpenCL C 1.1 vendor" gives 1 and 1. Unless both numbers are read, both are replaced by
        // 1.2, so a half-read version is never used.
        if (std::sscanf(text.c_str(), "OpenCL C %d.%d", &best_major, &best_minor) != 2) {
            best_major = 1;
            best_minor = 2;
        }
    }
    std::string options = kBuildOptions;
    // Replaces everything before the first space, so the language version must stay the first
    // option in kBuildOptions. The space is kept as the separator: version 1.2 gives
    // "-cl-std=CL1.2 -cl-kernel-arg-info" and the rest unchanged.
    return fmt::format("-cl-std=CL{}.{}", best_major, best_minor) + options.substr(options.find(' '));
}

std::string Function::device_name() const {
    char name[1024] = {};
    // One byte less than the zeroed buffer is offered, so the name is terminated whatever the
    // driver writes.
    if (clGetDeviceInfo(context_.device(), CL_DEVICE_NAME, sizeof(name) - 1, name, nullptr) != CL_SUCCESS) {
        throw std::runtime_error("Unable to get OpenCL device info");
    }
    return name;
}

std::string Function::device_identity() const {
    // A driver update under the same device name must not reuse binaries of the old driver.
    return device_name() + "\n" + device_string(context_.device(), CL_DRIVER_VERSION) + "\n" +
           device_string(context_.device(), CL_DEVICE_VERSION);
}

std::string Function::cache_key(const std::string& source) const {
    return fmt::format("{:016x}_{:x}", fnv1a_hash(source), fnv1a_hash(device_identity()));
}

std::string Function::cache_path(const std::string& source) const {
    return program_cache_dir() + "/" + cache_key(source);
}

// The result refers to either `source` or `storage`, so both must outlive its use; callers declare
// `storage` beside the reference.
const std::string& Function::resolve(const std::string& source, std::string& storage) const {
    if (!source.empty()) {
        return source;
    }
    storage = embedded_kernel_source(""); // throws: the embedded program has no name
    return storage;
}

// Looks only for a file that opens, not at its check. make_program() may still reject that file
// and build from source.
bool Function::has_cached_binary(const std::string& source) const {
    if (context_.device() == nullptr) {
        return false;
    }
    std::string storage;
    const std::string& text = resolve(source, storage);
    return std::ifstream(cache_path(text), std::ios::binary).is_open();
}

// Needs the build lock, as it reads and fills the option map. Once a device has an entry, its
// options are final and a failure is returned without a retry. Without an entry, a program with a
// real source error is built twice, remembers nothing and returns the log of the second attempt.
cl_int Function::build(cl_program program, std::string& log) const {
    cl_device_id device = context_.device();
    auto known = device_options().find(device);
    if (known != device_options().end()) {
        cl_int status = clBuildProgram(program, 1, &device, known->second.c_str(), nullptr, nullptr);
        if (status != CL_SUCCESS) {
            log = build_log(program, device);
        }
        return status;
    }
    cl_int status = clBuildProgram(program, 1, &device, first_options().c_str(), nullptr, nullptr);
    if (status == CL_SUCCESS) {
        device_options()[device] = first_options();
        return status;
    }
    // Some drivers refuse -cl-std=CL2.0; the program is written for OpenCL C 1.2 and later, so
    // the device's highest version builds it.
    const std::string fallback = fallback_options(device);
    status = clBuildProgram(program, 1, &device, fallback.c_str(), nullptr, nullptr);
    if (status == CL_SUCCESS) {
        device_options()[device] = fallback;
        lumivant::log(levels::warning, "[GPU]", "OpenCL build options refused, using", fallback);
    } else {
        log = build_log(program, device);
    }
    return status;
}

cl_program Function::build_from_source(const std::string& text, const std::string& failure) const {
    // The length is passed along with the pointer, so the driver does not rely on a terminating
    // zero.
    const char* data = text.data();
    const std::size_t length = text.size();
    cl_int status = CL_SUCCESS;
    cl_program program = clCreateProgramWithSource(context_.context(), 1, &data, &length, &status);
    if (status != CL_SUCCESS || program == nullptr) {
        throw std::runtime_error("Unable to create OpenCL program from exampleKernel.cl");
    }
    const auto start = std::chrono::steady_clock::now();
    std::string log;
    if (build(program, log) != CL_SUCCESS) {
        clReleaseProgram(program);
        throw std::runtime_error(with_build_log(failure, log));
    }
    ++g_source_builds;
    // Covers the whole of build(), so on a device that refuses the first options the time includes
    // the refused attempt.
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    lumivant::log(levels::info, "[GPU]", "OpenCL program built from source in", static_cast<long long>(took.count()),
                  "ms for", device_name());
    return program;
}

// Stores at once on the calling thread and not through the queue, so the file is written before
// the return. A failed write is only logged, and the result is still true.
bool Function::build_and_store_binary(const std::string& source, const std::string& name) const {
    std::lock_guard lock(build_lock());
    if (context_.device() == nullptr) {
        return false;
    }
    std::string storage;
    const std::string& text = resolve(source, storage);
    cl_program program = build_from_source(text, "Unable to build OpenCL program from: '" + name + ":");
    try {
        if (uses_binary_cache(context_.device())) {
            write_cache_files(cache_path(text), program_binary(program));
        }
    } catch (...) {
        // Reading the binary or forming the path can throw, and the program has no other owner
        // here, so it is released before the exception goes on.
        clReleaseProgram(program);
        throw;
    }
    clReleaseProgram(program);
    return true;
}

// Holds the build lock from lookup to return, so two threads asking for the same source do not
// work on its files at once. The caller owns the returned program and must release it.
cl_program Function::make_program(const std::string& source, const std::string& name,
                                  const std::string& kernel_name) const {
    std::lock_guard lock(build_lock());
    std::string storage;
    const std::string& text = resolve(source, storage);
    cl_device_id device = context_.device();
    const std::string path = cache_path(text);
    const bool binary_cache = uses_binary_cache(device);

    std::ifstream cached;
    if (binary_cache) {
        cached.open(path, std::ios::binary);
    }
    if (cached.is_open()) {
        const std::vector<std::uint8_t> binary = read_file_bytes(cached);
        // Closed before the file may be removed below, since some systems refuse to delete an open
        // file.
        cached.close();
        cl_program program = nullptr;
        std::string log;
        if (matches_check(path, binary)) {
            const unsigned char* data = binary.data();
            const std::size_t length = binary.size();
            cl_int status = CL_SUCCESS;
            cl_int binary_status = CL_SUCCESS;
            program = clCreateProgramWithBinary(context_.context(), 1, &device, &length, &data, &binary_status, &status);
            // Creating from a binary reports an overall status and one for the device, and both
            // must be good. The program then still has to be built before kernels can be taken
            // from it.
            if (program != nullptr && status == CL_SUCCESS && binary_status == CL_SUCCESS &&
                build(program, log) == CL_SUCCESS) {
                ++g_binary_loads;
                return program;
            }
        }
        if (program != nullptr) {
            clReleaseProgram(program);
        }
        // A damaged binary, or one of another driver: drop it and build from source.
        ++g_rejected_binaries;
        lumivant::log(levels::warning, "[GPU]", "Cached program binary rejected, rebuilding", path);
        remove_cache_files(path);
    }

    cl_program program =
        build_from_source(text, "Unable to build OpenCL program from: '" + name + "' on: " + kernel_name + ":");
    if (binary_cache) {
        // Queues only; nothing is written until store_program_binaries() is called. After a
        // rejected file, this is how a fresh one comes to the same path.
        binary_store().defer(program, path);
    }
    return program;
}

} // namespace lumivant::opencl
