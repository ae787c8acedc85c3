#pragma once
// The folders in which the kernel compilers of one program run claim their launches
// (gpu/LaunchClaims.h): one per run, in the temporary folder, named for the program's process. A
// program killed outright leaves its folder behind; the next start removes those whose process
// has ended.
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace lumivant::claims_folders {

// Makes a fresh folder for this process in `temporary`; the system's reason when it cannot.
std::filesystem::path make(const std::filesystem::path& temporary, std::string& refusal);

// The process a folder name was made for; none for any other name.
std::optional<pid_t> ownerOf(const std::string& name);

// Removes the claims folders in `temporary` whose process has ended: only directories of this
// user (never a symbolic link, nor anything a link leads to) named as make() names them.
void removeStale(const std::filesystem::path& temporary);

} // namespace lumivant::claims_folders
