#pragma once
// The file-system side of the folder tree, run off the GUI thread: one folder's subfolders with
// the look-ahead that decides each one's opener, and the plan of a whole rebuild (which folders
// the rebuilt tree shows open, each with its listing). The view builds its rows from the results
// on the GUI thread without touching the disk.
#include <map>
#include <set>
#include <string>
#include <vector>

namespace lumivant {

struct FolderLevel {
    std::vector<std::string> subfolders; // absolute paths, in listing order
    std::vector<bool> hasSubdirs;        // per subfolder: it has subfolders of its own
};

// The folder's subfolders (hidden ones when asked) with the look-ahead of each.
FolderLevel listFolderLevel(const std::string& folder, bool includeHidden);

// Whether the folder has at least one subfolder (hidden ones when asked).
bool hasSubfolders(const std::string& folder, bool includeHidden);

struct TreePlan {
    std::map<std::string, bool> rootHasSubdirs;
    std::map<std::string, FolderLevel> opened; // the folders shown open, with their listings
};

// What a rebuild opens. Each root, and below it each listed folder, is opened when some path of
// `expandedPaths` begins with its path (a plain prefix: "/a/Photo" opens for "/a/Photos/2020").
// Then `current` is revealed: under the first root that is a prefix of it, each component is
// opened in turn while a listed subfolder has exactly that path; an empty component ("a//b")
// or a missing folder stops it. The folder named by `current` ends up open as well.
TreePlan planTree(const std::set<std::string>& roots, const std::set<std::string>& expandedPaths,
                  const std::string& current, bool includeHidden);

} // namespace lumivant
