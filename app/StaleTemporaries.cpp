#include "app/StaleTemporaries.h"

#include <cerrno>
#include <charconv>
#include <mutex>
#include <set>
#include <system_error>

#include <signal.h>
#include <unistd.h>

namespace lumivant {

bool processAlive(long pid) {
    if (pid == static_cast<long>(::getpid())) {
        return true;
    }
    // EPERM: a process of another user holds the id; it is alive.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

int removeStaleTemporaries(const std::filesystem::path& folder,
                           const std::function<long(const std::string& fileName)>& ownerOf) {
    namespace fs = std::filesystem;
    int removed = 0;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const long owner = ownerOf(entry->path().filename().string());
        std::error_code kind;
        if (owner <= 0 || !entry->is_regular_file(kind) || entry->is_symlink(kind) || processAlive(owner)) {
            continue;
        }
        std::error_code ignored;
        if (fs::remove(entry->path(), ignored)) {
            ++removed;
        }
    }
    return removed;
}

void removeStaleTemporariesOnce(const std::filesystem::path& folder,
                                const std::function<long(const std::string& fileName)>& ownerOf) {
    static std::mutex mutex;
    static std::set<std::string> cleaned;
    {
        std::lock_guard lock(mutex);
        if (!cleaned.insert(folder.lexically_normal().string()).second) {
            return;
        }
    }
    removeStaleTemporaries(folder, ownerOf);
}

long tmpSuffixOwner(const std::string& fileName) {
    const std::size_t at = fileName.rfind(".tmp");
    if (at == std::string::npos || at == 0) {
        return 0;
    }
    const char* first = fileName.data() + at + 4;
    const char* last = fileName.data() + fileName.size();
    if (first == last || *first == '0') {
        return 0;
    }
    long pid = 0;
    const auto [end, failure] = std::from_chars(first, last, pid);
    return failure == std::errc() && end == last && pid > 0 ? pid : 0;
}

} // namespace lumivant
