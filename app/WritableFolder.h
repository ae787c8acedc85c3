#pragma once
// Whether the program can write in a folder, asked before it is needed: the folder is made when
// missing and a small file is made in it and removed. The answer names the system's reason, so
// that a message can say which folder cannot be written and why.
//
//   if (const std::string why = writable_folder_refusal(paths::appDataDir()); !why.empty()) ...
#include <filesystem>
#include <string>

namespace lumivant {

// Empty when the folder (made with its parents when missing) takes a small new file; otherwise
// what failed: "it is not a folder", "cannot make the folder: Not a directory", "cannot create a
// file there: Read-only file system", ... Removes its file.
std::string writable_folder_refusal(const std::filesystem::path& folder);

} // namespace lumivant
