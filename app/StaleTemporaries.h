#pragma once
// What processes that ended left behind: temporary files of writers killed half-way, the claims
// and private folders of programs killed outright, the driver's temporaries of killed compiles.
// Nobody will rename or remove them once their process is gone, so one sweep removes them from
// their folder: entries of this user only, of the kind asked for, never through a symbolic link
// (a folder goes with what it holds; a link inside is removed, never followed), never those of
// this process or of one still alive. Each kind has its own name pattern; the caller gives the
// reading of a name. A kind may also give a lifetime: an entry unchanged that long counts as left
// whatever its name says (a name of no process, such as the driver's temporaries, which their
// writer renames within a compile; or a writer's temporary whose process id may be another
// program's by now).
//
//   removeLeftBehind(folder, writerTemporaries());            // app/WholeFileWrite.h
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
// How long the driver's temporaries, which name no process, stay unchanged before they count as left.
inline constexpr std::chrono::hours kUnnamedLeftAfter{1};

struct LeftBehind {
    LeftKind kind = LeftKind::file;
    // The process a name says made the entry (> 0), kNoProcessNamed, or 0 for any other name.
    std::function<long(const std::string& name)> owner;
    // An entry of the kind unchanged this long is left, whatever its name gives; zero: no lifetime
    // (an entry naming no process then stays).
    std::chrono::seconds lifetime{0};
};

// Removes what ended processes left directly in `folder`; gives how many entries went.
std::size_t removeLeftBehind(const std::filesystem::path& folder, const LeftBehind& left);

// The same, the first time this process asks for the folder; later calls for it do nothing (a cache
// folder named before each use is cleaned once, when the process first uses it).
void removeLeftBehindOnce(const std::filesystem::path& folder, const LeftBehind& left);

// The owner of "<name>.tmp<decimal pid>", with "-<decimal count>" after it or not: the whole-file
// writer's temporary beside "<name>" (without the count: its former form); 0 for any other name.
long tmpSuffixOwner(const std::string& fileName);
// The owner of the writer's present form only, ".<name>.tmp<decimal pid>-<decimal count>"; 0 for
// any other name (a person's "notes.tmp2024" among them).
long hiddenTmpSuffixOwner(const std::string& fileName);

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
