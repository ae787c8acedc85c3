#include "gpu/LaunchClaims.h"

#include "gpu/Hash.h"

#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <unistd.h>

namespace lumivant::launch_claims {

namespace {
struct Claims {
    std::mutex mutex;
    std::filesystem::path folder;
    std::set<std::string> decided; // launch keys claimed here or by a sibling
};
Claims& claims() {
    static Claims* const state = new Claims; // reached by launches still running at exit
    return *state;
}
std::atomic<bool> g_active{false};
} // namespace

void claim_in(const std::filesystem::path& folder) {
    std::lock_guard lock(claims().mutex);
    claims().folder = folder;
    claims().decided.clear();
    g_active.store(true);
}

bool active() { return g_active.load(); }

bool claimed(std::uint64_t program_key, const std::string& kernel, const std::size_t local[3]) {
    if (!active()) {
        return true;
    }
    const std::string key = fmt::format("{:016x}/{}/{}x{}x{}", program_key, kernel, local[0], local[1], local[2]);
    std::lock_guard lock(claims().mutex);
    // A launch runs once, where it is claimed: its compile is done then, and a run again would only
    // take the cores its siblings compile on.
    if (claims().decided.contains(key)) {
        return false;
    }
    const std::filesystem::path file = claims().folder / fmt::format("{:016x}", fnv1a_hash(key));
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool mine = fd >= 0;
    if (mine) {
        ::close(fd);
    }
    claims().decided.insert(key);
    return mine;
}

} // namespace lumivant::launch_claims
