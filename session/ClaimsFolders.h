#pragma once
// The folders in which the kernel compilers of one program run claim their launches
// (gpu/LaunchClaims.h): one per run, in the temporary folder, named for the program's process. The
// compilers' end removes it, and so does the program's exit while they still run; a program killed
// outright leaves its folder behind, and the next start removes those whose process has ended
// (app/StaleTemporaries.h).
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace lumivant::claims_folders {

// Makes a fresh folder for this process in `temporary`, removed at its exit if not before; the
// system's reason when it cannot.
std::filesystem::path make(const std::filesystem::path& temporary, std::string& refusal);
// Removes a folder make() made.
void remove(const std::filesystem::path& folder);

// The process a folder name was made for; none for any other name.
std::optional<pid_t> ownerOf(const std::string& name);

// Removes the claims folders in `temporary` whose process has ended: only directories of this
// user (never a symbolic link, nor anything a link leads to) named as make() names them.
void removeStale(const std::filesystem::path& temporary);

} // namespace lumivant::claims_folders
