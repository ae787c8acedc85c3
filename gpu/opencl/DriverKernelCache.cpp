#include "gpu/opencl/DriverKernelCache.h"

#include "app/CacheFolder.h"
#include "app/Log.h"
#include "app/StaleTemporaries.h"
#include "catalog/FsUtil.h"
#include "gpu/Hash.h"
#include "gpu/ProgramSource.h"
#include "gpu/TextureStorage.h"
#include "gpu/opencl/FolderSetting.h"
#include "gpu/opencl/Program.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivant::opencl {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordHeader = "lumivant compiled kernels 1";
// The record's second line: "launches: " and the name of the launches that compiled its kernels.
constexpr const char* kLaunchesField = "launches: ";
constexpr const char* kProgramStamp = "last_accessed";
// A record names a few hundred kernels of about a hundred bytes each.
constexpr off_t kLargestRecordBytes = 1 << 20;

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

// A line of a record names a compiled kernel of the driver's layout, as a plain path below the
// folder: the file is there, and neither the line nor a link on the way leads out of the folder
// (a record naming "/etc/passwd" or "../x" would count as warm for good).
bool is_kept_kernel(const fs::path& canonicalFolder, const std::string& line) {
    const fs::path relative(line);
    if (relative.has_root_path() || !is_compiled_kernel(relative)) {
        return false;
    }
    for (const fs::path& part : relative) {
        if (part == "." || part == ".." || part.empty()) {
            return false;
        }
    }
    const fs::path file = canonicalFolder / relative;
    std::error_code error;
    return fs::symlink_status(file, error).type() == fs::file_type::regular &&
           fs::canonical(file, error) == file && !error;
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

// The text of the record at `path` when it is a regular file of a record's size. Opened without
// blocking and without following a link: a FIFO or a device in its place is no record, and never
// waited on.
std::optional<std::string> read_record(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat about {};
    std::optional<std::string> text;
    if (::fstat(fd, &about) == 0 && S_ISREG(about.st_mode) && about.st_size <= kLargestRecordBytes) {
        text.emplace();
        char buffer[16384];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 || text->size() + static_cast<std::size_t>(n) > static_cast<std::size_t>(kLargestRecordBytes)) {
                text.reset();
                break;
            }
            text->append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return text;
}

// Writes the text to a new temporary file beside `path` and renames it over whatever is there.
bool write_atomically(const fs::path& path, const std::string& text) {
    const fs::path temporary = path.string() + ".tmp" + std::to_string(::getpid());
    ::unlink(temporary.c_str()); // a killed run's, or anything else in its place
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool whole = fsutil::writeWhole(fd, text);
    const bool written = ::close(fd) == 0 && whole;
    std::error_code error;
    if (written) {
        fs::rename(temporary, path, error);
        if (!error) {
            return true;
        }
    }
    fs::remove(temporary, error);
    return false;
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
    // What a run killed while it wrote a record left behind (write_atomically's names).
    removeLeftBehindOnce(folder, {LeftKind::file, tmpSuffixOwner});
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

DriverKernelCache::DriverKernelCache(const Context& context, const std::string& source, std::string launches)
    : launches_(std::move(launches)) {
    applies_ = driver_caches_kernels(context.device());
    if (!applies_) {
        return;
    }
    std::string text = source;
    if (text.empty()) {
        embeddedKernelSource(text, texture_storage(context.get_command_queue()));
    }
    folder_ = driver_kernel_cache_dir();
    // A program made from a binary is another program to the driver than one built from source;
    // another folder of the driver's holds other kernels; the records of other launches (the
    // editor's first renders, an export's look) stand beside this one.
    const char* made = uses_binary_cache(context.device()) ? "-binary" : "-source";
    record_ = driver_kernel_records_dir() / fmt::format("lumivant-{}{}-{:016x}-{:016x}.kernels",
                                                        Function(context).cache_key(text), made,
                                                        fnv1a_hash(folder_.lexically_normal().string()),
                                                        fnv1a_hash(launches_));
}

bool DriverKernelCache::warm() const {
    if (!applies_) {
        return true;
    }
    const std::optional<std::string> text = read_record(record_);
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
    std::error_code error;
    const fs::path folder = fs::canonical(folder_, error);
    if (error) {
        return false;
    }
    std::size_t named = 0;
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        if (!is_kept_kernel(folder, line)) {
            return false;
        }
        ++named;
    }
    return named > 0;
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
    if (named == 0) {
        log(levels::warning, "[GPU]", "No compiled kernels found in the driver's cache", folder_.string());
    } else if (!write_atomically(record_, record)) {
        log(levels::warning, "[GPU]", "The record of compiled kernels could not be written", record_.string());
    }
    return compiled;
}

} // namespace lumivant::opencl
