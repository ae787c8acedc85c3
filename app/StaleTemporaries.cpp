/*
 * Removes temporary files and folders left by ended processes, and makes per-process folders that
 * are removed at exit. Ownership travels in the entry's name: the parsers turn it into a process
 * id, or 0 for a name of another form, and removeLeftBehind asks such a function before it looks
 * at the entry itself. Folders from makeProcessFolder stay listed under a mutex until
 * removeProcessFolder or the exit handler takes them off; after a crash their names still tell
 * processFolderOwner who made them.
 */
#include "app/StaleTemporaries.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivant {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kUniqueLength = 6; // mkdtemp's XXXXXX

// A process id written in decimal without a leading zero; 0 for any other text.
long decimalProcess(std::string_view digits) {
    if (digits.empty() || digits.front() == '0') {
        return 0;
    }
    long pid = 0;
    const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // The whole text must be consumed, so "12a" gives 0; from_chars also takes a minus sign, which
    // the test for a positive id turns away.
    return failure == std::errc() && end == digits.data() + digits.size() && pid > 0 && pid <= INT_MAX ? pid : 0;
}

// Whether the entry of the kind, unchanged since `modified`, is left behind.
bool leftBehind(const LeftBehind& left, long owner, const struct timespec& modified) {
    // An ended owner is enough at any age. A live one proves little, since ids are reused, so the
    // age decides next; a negative owner is judged by age alone.
    if (owner > 0 && !processAlive(owner)) {
        return true;
    }
    // Without a positive lifetime, age never condemns an entry.
    if (left.lifetime <= std::chrono::seconds::zero()) {
        return false;
    }
    const auto changed =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(modified.tv_sec) + std::chrono::nanoseconds(modified.tv_nsec)));
    return std::chrono::system_clock::now() - changed > left.lifetime;
}

// The folders makeProcessFolder made and nothing removed yet.
struct ProcessFolders {
    std::mutex mutex;
    std::set<std::string> folders;
    bool removalAtExit = false;
};

ProcessFolders& processFolders() {
    static ProcessFolders* const own = new ProcessFolders; // still there for the exit's handlers
    return *own;
}

void removeProcessFoldersAtExit() {
    std::set<std::string> folders;
    {
        ProcessFolders& own = processFolders();
        std::lock_guard lock(own.mutex);
        // Taking the whole set under the lock lets the slow removal run without it, and a second
        // run finds nothing to do.
        folders.swap(own.folders);
    }
    for (const std::string& folder : folders) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}

} // namespace

bool processAlive(long pid) {
    // Not a process's id (kill would signal a group): never taken for an ended one.
    if (pid <= 0 || pid > INT_MAX || pid == static_cast<long>(::getpid())) {
        return true;
    }
    // EPERM: a process of another user holds the id; it is alive.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

std::size_t removeLeftBehind(const fs::path& folder, const LeftBehind& left) {
    std::size_t removed = 0;
    std::error_code error;
    // A folder that cannot be opened ends the loop at once with nothing removed; increment(error)
    // reports a failed step where ++ would throw.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const long owner = left.owner(entry->path().filename().string());
        if (owner == 0) {
            continue;
        }
        struct stat about {};
        // lstat: a link named like an entry of ours is not ours, and is not followed.
        if (::lstat(entry->path().c_str(), &about) != 0 || about.st_uid != ::getuid() ||
            !(left.kind == LeftKind::file ? S_ISREG(about.st_mode) : S_ISDIR(about.st_mode)) ||
            !leftBehind(left, owner, about.st_mtim)) {
            continue;
        }
        std::error_code ignored; // another start may remove it first
        const bool gone = left.kind == LeftKind::file ? fs::remove(entry->path(), ignored)
                                                      : fs::remove_all(entry->path(), ignored) > 0;
        removed += gone ? 1 : 0;
    }
    return removed;
}

void removeLeftBehindOnce(const fs::path& folder, const LeftBehind& left) {
    // Still there for the writes of the exit's last destructors (the settings save at theirs).
    struct Cleaned {
        std::mutex mutex;
        std::set<std::string> folders;
    };
    static Cleaned* const cleaned = new Cleaned;
    {
        std::lock_guard lock(cleaned->mutex);
        // The folder alone is the key, so a later call with another `left` does nothing. It is
        // marked before the scan, and a second caller returns without waiting for the first.
        if (!cleaned->folders.insert(folder.lexically_normal().string()).second) {
            return;
        }
    }
    removeLeftBehind(folder, left);
}

long tmpSuffixOwner(const std::string& fileName) {
    // The last ".tmp" counts and needs a name before it: "a.json.tmp4321-7" gives 4321, ".tmp4321"
    // gives 0.
    const std::size_t at = fileName.rfind(".tmp");
    if (at == std::string::npos || at == 0) {
        return 0;
    }
    std::string_view process = std::string_view(fileName).substr(at + 4);
    if (const std::size_t dash = process.find('-'); dash != std::string_view::npos) {
        const std::string_view count = process.substr(dash + 1);
        if (count.empty() || !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return 0;
        }
        process = process.substr(0, dash);
    }
    return decimalProcess(process);
}

long hiddenTmpSuffixOwner(const std::string& fileName) {
    const std::size_t count = fileName.rfind('-');
    // The dash must follow the last ".tmp": ".a.tmp12-3" gives 12, ".a-b.tmp12" gives 0. Without
    // ".tmp" rfind returns npos, which no position exceeds.
    const bool counted = count != std::string::npos && count > fileName.rfind(".tmp");
    return fileName.starts_with('.') && counted ? tmpSuffixOwner(fileName) : 0;
}

fs::path makeProcessFolder(const fs::path& base, std::string_view prefix) {
    std::string folder = (base / fmt::format("{}{}-XXXXXX", prefix, ::getpid())).string();
    // mkdtemp writes the chosen letters over the X's in this buffer, so `folder` then holds the
    // real name.
    if (::mkdtemp(folder.data()) == nullptr) {
        return {};
    }
    ProcessFolders& own = processFolders();
    std::lock_guard lock(own.mutex);
    // The handlers are registered once, with the first folder; exit and quick_exit each run only
    // their own list.
    if (!std::exchange(own.removalAtExit, true)) {
        std::atexit(removeProcessFoldersAtExit);
        std::at_quick_exit(removeProcessFoldersAtExit);
    }
    own.folders.insert(folder);
    return folder;
}

void removeProcessFolder(const fs::path& folder) {
    {
        ProcessFolders& own = processFolders();
        std::lock_guard lock(own.mutex);
        // The text must match what makeProcessFolder returned, or the entry stays listed for the
        // exit handler.
        own.folders.erase(folder.string());
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

long processFolderOwner(const std::string& name, std::string_view prefix) {
    const std::string_view text(name);
    // The 2 stands for one digit and the dash. With prefix "p-", "p-42-a1B2c3" has 11 characters
    // against a minimum of 10, its dash is at 4, and "42" is left as the id.
    if (!text.starts_with(prefix) || text.size() < prefix.size() + kUniqueLength + 2) {
        return 0;
    }
    const std::string_view unique = text.substr(text.size() - kUniqueLength);
    const std::size_t dash = text.size() - kUniqueLength - 1;
    if (text[dash] != '-' ||
        !std::all_of(unique.begin(), unique.end(), [](unsigned char c) { return std::isalnum(c) != 0; })) {
        return 0;
    }
    return decimalProcess(text.substr(prefix.size(), dash - prefix.size()));
}

} // namespace lumivant
