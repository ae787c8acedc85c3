#include "session/ClaimsFolders.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivant::claims_folders {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "lumivant-claims-";
constexpr std::size_t kUniqueLength = 6; // mkdtemp's XXXXXX

bool processRuns(pid_t pid) {
    // EPERM: it runs, as another user.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

fs::path make(const fs::path& temporary, std::string& refusal) {
    std::string folder = (temporary / fmt::format("{}{}-XXXXXX", kPrefix, ::getpid())).string();
    if (::mkdtemp(folder.data()) == nullptr) {
        refusal = std::strerror(errno);
        return {};
    }
    return folder;
}

std::optional<pid_t> ownerOf(const std::string& name) {
    if (!name.starts_with(kPrefix)) return std::nullopt;
    const char* first = name.data() + kPrefix.size();
    const char* last = name.data() + name.size();
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(first, last, pid);
    if (error != std::errc() || end == first || pid <= 0 || *first == '0') return std::nullopt;
    if (last - end != static_cast<std::ptrdiff_t>(kUniqueLength + 1) || *end != '-') return std::nullopt;
    return pid;
}

void removeStale(const fs::path& temporary) {
    std::error_code error;
    for (fs::directory_iterator it(temporary, error), end; !error && it != end; it.increment(error)) {
        const std::optional<pid_t> owner = ownerOf(it->path().filename().string());
        if (!owner || processRuns(*owner)) continue;
        struct stat status {};
        // lstat: a link named like a folder of ours is not ours, and is not followed.
        if (::lstat(it->path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) {
            continue;
        }
        std::error_code ignored; // another start may remove it first
        fs::remove_all(it->path(), ignored); // removes links inside, never what they lead to
    }
}

} // namespace lumivant::claims_folders
