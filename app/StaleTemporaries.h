#pragma once
// What writers killed half-way leave behind: temporary files whose names carry the id of the
// process that wrote them. Once that process is gone nobody will rename them, so they are removed
// from their folder, never those of this process or of one still alive. Each kind of temporary has
// its own name pattern: the caller gives the reading of an owner from a name.
//
//   removeStaleTemporaries(folder, [](const std::string& name) { return ownerOf(name); });
#include <filesystem>
#include <functional>
#include <string>

namespace lumivant {

// Whether a process of this id runs: this one does; another user's counts as running.
bool processAlive(long pid);

// Removes the regular files directly in `folder` whose name gives an owner (> 0) that has ended.
// Returns how many went.
int removeStaleTemporaries(const std::filesystem::path& folder,
                           const std::function<long(const std::string& fileName)>& ownerOf);

// The same, the first time this process asks for the folder; later calls for it do nothing (a cache
// folder named before each use is cleaned once, when the process first uses it).
void removeStaleTemporariesOnce(const std::filesystem::path& folder,
                                const std::function<long(const std::string& fileName)>& ownerOf);

// The owner of "<name>.tmp<decimal pid>", the atomic writers' temporary beside "<name>"; 0 for
// any other name.
long tmpSuffixOwner(const std::string& fileName);

} // namespace lumivant
