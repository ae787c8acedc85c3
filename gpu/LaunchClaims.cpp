#include "gpu/LaunchClaims.h"

#include "gpu/Hash.h"

#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <set>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace lumivant::launch_claims {

namespace {
struct Claims {
    std::mutex mutex;
    std::filesystem::path folder;
    std::set<std::string> decided;       // launch keys claimed here or by a sibling
    std::function<void()> opened;        // until the first compile
    std::string lead;                    // until a launch of it is decided, or the lead ends
};
Claims& claims() {
    static Claims* const state = new Claims; // reached by launches still running at exit
    return *state;
}
std::atomic<bool> g_active{false};

// Under the claims' mutex. Every launch of the process waits meanwhile: they would wait for this
// compile anyway.
void open_locked() {
    if (const std::function<void()> opened = std::exchange(claims().opened, {})) {
        opened();
    }
}
} // namespace

void claim_in(const std::filesystem::path& folder, std::function<void()> opened, std::string lead) {
    std::lock_guard lock(claims().mutex);
    claims().folder = folder;
    claims().decided.clear();
    claims().opened = std::move(opened);
    claims().lead = std::move(lead);
    g_active.store(true);
}

void end_lead() {
    std::lock_guard lock(claims().mutex);
    claims().lead.clear();
}

void before_compile() {
    std::lock_guard lock(claims().mutex);
    open_locked();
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
    if (!claims().lead.empty() && kernel != claims().lead) {
        return false; // left to a sibling, and decided again at its next launch
    }
    claims().lead.clear();
    open_locked();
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
