#pragma once
// Where the preview loader finds the stored edit of a file when its caller gives none. The
// catalog sits above image I/O, so it installs its lookup here at start-up; tests install their
// own. Until something is installed, no file has a stored edit.
#include <functional>
#include <optional>
#include <string>

struct EditSettings;

namespace lumivant {

// The stored edit of the file at the path; empty when there is none. May run on several
// threads at once.
using StoredEditLookup = std::function<std::optional<EditSettings>(const std::string& path)>;

// Replaces the installed lookup (an empty function removes it) and returns the one it replaced.
// Any thread; calls already running finish with the lookup they started with.
StoredEditLookup installStoredEditLookup(StoredEditLookup lookup);

// Runs the installed lookup outside any lock; empty when none is installed. Exceptions of the
// lookup pass to the caller.
std::optional<EditSettings> lookUpStoredEdit(const std::string& path);

} // namespace lumivant
