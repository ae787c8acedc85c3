#pragma once
// What processes that ended left behind: temporary files of writers killed half-way, the claims
// and private folders of programs killed outright, the driver's temporaries of killed compiles.
// Nobody will rename or remove them once their process is gone, so one sweep removes them from
// their folder: entries of this user only, of the kind asked for, never through a symbolic link
// (a folder goes with what it holds; a link inside is removed, never followed), never those of
// this process or of one still alive. Each kind has its own name pattern; the caller gives the
// reading of a name. A name of the kind that names no process (the driver's temporaries) counts as
// left once it has not changed for kUnnamedLeftAfter: its writer renames it within a compile.
//
//   removeLeftBehind(folder, {LeftKind::file, tmpSuffixOwner});
//   removeLeftBehind(temporary, {LeftKind::folder, [](const std::string& name) {
//       return processFolderOwner(name, "lumivant-claims-"); }});
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace lumivant {

// Whether a process of this id runs: this one does; another user's counts as running.
bool processAlive(long pid);

enum class LeftKind { file, folder };

// What a name reader gives for a name of the kind that names no process.
inline constexpr long kNoProcessNamed = -1;
// How long such an entry stays unchanged before it counts as left behind.
inline constexpr std::chrono::hours kUnnamedLeftAfter{1};

struct LeftBehind {
    LeftKind kind = LeftKind::file;
    // The process a name says made the entry (> 0), kNoProcessNamed, or 0 for any other name.
    std::function<long(const std::string& name)> owner;
};

// Removes what ended processes left directly in `folder`; gives how many entries went.
std::size_t removeLeftBehind(const std::filesystem::path& folder, const LeftBehind& left);

// The same, the first time this process asks for the folder; later calls for it do nothing (a cache
// folder named before each use is cleaned once, when the process first uses it).
void removeLeftBehindOnce(const std::filesystem::path& folder, const LeftBehind& left);

// The owner of "<name>.tmp<decimal pid>", the atomic writers' temporary beside "<name>"; 0 for
// any other name.
long tmpSuffixOwner(const std::string& fileName);

// A folder of this process in `base`, "<prefix><pid>-" and six letters or digits (mkdtemp's); empty
// when it cannot be made (errno says why). It is removed when the process exits (exit or
// quick_exit), unless removeProcessFolder removed it before; a process killed outright leaves it
// for the sweep above.
std::filesystem::path makeProcessFolder(const std::filesystem::path& base, std::string_view prefix);
// Removes a folder makeProcessFolder made, at once.
void removeProcessFolder(const std::filesystem::path& folder);
// The process a name made so gives; 0 for any other name.
long processFolderOwner(const std::string& name, std::string_view prefix);

} // namespace lumivant
