/*
 * Binds the general process-folder helpers to one name prefix, so that making, recognising and
 * clearing claims folders agree on which names are theirs.
 */
#include "session/ClaimsFolders.h"

#include "app/StaleTemporaries.h"

#include <cerrno>
#include <cstring>

namespace lumivant::claims_folders {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kPrefix = "lumivant-claims-";
} // namespace

fs::path make(const fs::path& temporary, std::string& refusal) {
    fs::path folder = makeProcessFolder(temporary, kPrefix);
    // errno is read at once, before another call can change it; on success refusal keeps its old
    // text.
    if (folder.empty()) {
        refusal = std::strerror(errno);
    }
    return folder;
}

void remove(const fs::path& folder) { removeProcessFolder(folder); }

std::optional<pid_t> ownerOf(const std::string& name) {
    const long owner = processFolderOwner(name, kPrefix);
    // Zero or less means no owner, never a process id.
    return owner > 0 ? std::optional<pid_t>(static_cast<pid_t>(owner)) : std::nullopt;
}

void removeStale(const fs::path& temporary) {
    removeLeftBehind(temporary,
                     {LeftKind::folder, [](const std::string& name) { return processFolderOwner(name, kPrefix); }});
}

} // namespace lumivant::claims_folders
