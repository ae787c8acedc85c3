/*
 * Builds temporary names for files about to replace a target, recognises them again, clears old
 * ones and flushes a file to disk. temporarySibling and writerTemporaryOwner must agree on the
 * pattern, because removeStaleTemporaries passes the latter as the test that finds a name's owning
 * process.
 */
#include "imaging/WriterTemporaries.h"

#include "app/StaleTemporaries.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <random>
#include <string_view>
#include <system_error>

namespace lumivant {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = ".lv";
// The extensions the writer encodes (a raw target is written as ".jpg").
constexpr std::string_view kExtensions[] = {".jpg", ".jpeg", ".jpe", ".tif", ".tiff"};

// Up to `most` lower-case hexadecimal digits ending at `end`; their value, or -1.
long hexNumber(std::string_view text, std::size_t& at, char end, std::size_t most) {
    const std::size_t stop = text.find(end, at);
    if (stop == std::string_view::npos || stop == at || stop - at > most)
        return -1;
    // Eight digits give at most 4294967295, which a 64-bit long holds.
    long value = 0;
    for (std::size_t i = at; i < stop; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            value = value * 16 + (c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + (c - 'a' + 10);
        else
            return -1;
    }
    // Moves past the end mark only on success, ready for the next field.
    at = stop + 1;
    return value;
}

} // namespace

fs::path temporarySibling(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    static const unsigned salt = std::random_device{}() & 0xffffu;
    // The counter separates names within a process. Process 4660, first call, salt 0xab and target
    // a/b.jpg give a/.lv1234-0-ab.jpg.
    const std::string name = fmt::format(".lv{:x}-{:x}-{:x}{}", static_cast<unsigned>(::getpid()), counter.fetch_add(1),
                                         salt, target.extension().string());
    return target.parent_path() / name;
}

long writerTemporaryOwner(const std::string& fileName) {
    const std::string_view name(fileName);
    if (!name.starts_with(kPrefix))
        return 0;
    std::size_t at = kPrefix.size();
    const long pid = hexNumber(name, at, '-', 8);
    // Zero is the answer for a foreign name, so a pid field of 0 is refused along with -1.
    if (pid <= 0 || hexNumber(name, at, '-', 8) < 0)
        return 0;
    const std::size_t dot = name.find('.', at);
    if (dot == std::string_view::npos || hexNumber(name, at, '.', 4) < 0)
        return 0;
    // Everything from the dot counts, so .jpg.bak is refused.
    std::string extension(name.substr(dot));
    // The target's own spelling was kept, so .JPG must match too.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool known = std::find(std::begin(kExtensions), std::end(kExtensions), extension) != std::end(kExtensions);
    return known ? pid : 0;
}

int removeStaleTemporaries(const fs::path& folder) {
    return static_cast<int>(removeLeftBehind(folder, {LeftKind::file, writerTemporaryOwner}));
}

bool syncFileToDisk(const fs::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    // close may change errno, and the caller needs the value fsync left.
    const int saved = errno;
    ::close(descriptor);
    errno = saved;
    return synced;
}

} // namespace lumivant
