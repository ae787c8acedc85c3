#pragma once
// The hidden temporaries the image writer writes before it renames a file over its target,
// "<folder>/.lv<pid>-<n>-<salt><ext>" (hexadecimal numbers, the target's extension), and what is
// left of them when a writer was killed half-way: they are removed from a folder before the next
// write into it, once the process that named them is gone.
#include <filesystem>

namespace lumivant {

// A new temporary name beside `target`. It never grows with the target's name, so every name
// the file system accepts can be written through it, and it keeps the target's extension.
std::filesystem::path temporarySibling(const std::filesystem::path& target);

// The process id in a name of the writer's pattern; 0 for any other name.
long writerTemporaryOwner(const std::string& fileName);

// Removes the regular files of `folder` (not below it) named by the pattern whose process has
// ended; this process's own and those of a live process stay. Returns how many went.
int removeStaleTemporaries(const std::filesystem::path& folder);

// Flushes a written file to the disk before it replaces another; false (errno set) when it fails.
bool syncFileToDisk(const std::filesystem::path& file);

} // namespace lumivant
