/*
 * Reads the disk for the folder tree and works out which folders a rebuilt tree shows open.
 * planTree probes each root for subfolders and walks down from it along expandedPaths, then walks
 * once more along the path to the current folder. Both walks list folders through Planner::open,
 * which stores each listing in the plan's opened map, so that map is at once the result and the
 * cache.
 */
#include "catalog/DirTreeListing.h"

#include "catalog/FsUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QString>

#include <algorithm>

namespace lumivant {

namespace {

class Planner {
public:
    Planner(const std::set<std::string>& expandedPaths, bool includeHidden)
        : expandedPaths_(expandedPaths), includeHidden_(includeHidden) {}

    TreePlan plan;

    // The recursion ends at a folder that is a prefix of no expanded path, before that folder is
    // listed; with expandedPaths empty, nothing is opened here.
    void restoreExpanded(const std::string& folder) {
        const bool matches = std::any_of(expandedPaths_.begin(), expandedPaths_.end(),
                                         [&](const std::string& path) { return path.starts_with(folder); });
        if (!matches) {
            return;
        }
        // The loop holds a reference into plan.opened while the recursion adds to it; std::map
        // does not move its elements on insertion, so the reference stays valid.
        for (const std::string& child : open(folder).subfolders) {
            restoreExpanded(child);
        }
    }

    void reveal(const std::set<std::string>& roots, const std::string& path) {
        const auto root = std::find_if(roots.begin(), roots.end(),
                                       [&](const std::string& r) { return path.starts_with(r); });
        if (root == roots.end()) {
            return;
        }
        std::string rest = path.substr(root->size());
        if (rest.empty()) {
            return;
        }
        if (rest.front() == '/' || rest.front() == '\\') {
            rest.erase(0, 1);
        }
        std::string built = *root;
        std::string folder = *root;
        open(folder);
        // For root "/" and path "/a/b", rest starts as "a/b"; built becomes "/a", which must be
        // among the listed subfolders of "/", then "/a/" and at last "/a/b".
        while (!rest.empty()) {
            const std::size_t separator = rest.find_first_of("/\\");
            const std::string component = rest.substr(0, separator);
            if (component.empty()) {
                return;
            }
            built += component;
            const std::vector<std::string>& children = plan.opened.at(folder).subfolders;
            if (std::find(children.begin(), children.end(), built) == children.end()) {
                return;
            }
            folder = built;
            open(folder);
            built += "/";
            rest = separator == std::string::npos ? std::string() : rest.substr(separator + 1);
        }
    }

private:
    const FolderLevel& open(const std::string& folder) {
        auto found = plan.opened.find(folder);
        if (found == plan.opened.end()) {
            found = plan.opened.emplace(folder, listFolderLevel(folder, includeHidden_)).first;
        }
        return found->second;
    }

    const std::set<std::string>& expandedPaths_;
    bool includeHidden_;
};

} // namespace

bool hasSubfolders(const std::string& folder, bool includeHidden) {
    if (folder.empty()) {
        return false;
    }
    QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot;
    if (includeHidden) {
        filters |= QDir::Hidden;
    }
    // The first subfolder settles it: no listing of the whole folder.
    return QDirIterator(QString::fromStdString(folder), filters).hasNext();
}

FolderLevel listFolderLevel(const std::string& folder, bool includeHidden) {
    FolderLevel level;
    level.subfolders = fsutil::listSubdirectories(folder, includeHidden);
    level.hasSubdirs.reserve(level.subfolders.size());
    for (const std::string& subfolder : level.subfolders) {
        // One entry per subfolder, in the same order: the view's insertChildren reads both vectors
        // with one index.
        level.hasSubdirs.push_back(hasSubfolders(subfolder, includeHidden));
    }
    return level;
}

TreePlan planTree(const std::set<std::string>& roots, const std::set<std::string>& expandedPaths,
                  const std::string& current, bool includeHidden) {
    Planner planner(expandedPaths, includeHidden);
    for (const std::string& root : roots) {
        planner.plan.rootHasSubdirs[root] = hasSubfolders(root, includeHidden);
        planner.restoreExpanded(root);
    }
    planner.reveal(roots, current);
    // A member is not moved implicitly on return; without std::move every listing would be copied.
    return std::move(planner.plan);
}

} // namespace lumivant
