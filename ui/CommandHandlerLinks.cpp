/*
 * Forwards calls from the widgets to handlers kept in one process-wide table of std::function
 * members. The functions in links share callInstalled, which runs the installed target or logs the
 * name of the empty one.
 */
#include "ui/CommandHandlerLinks.h"

#include "app/Log.h"

#include <utility>

namespace lumivant {

namespace {
// Built on first use, so a call made before installation finds a table of empty functions whatever
// the order of static initialisation.
CommandHandlerLinks& installed() {
    static CommandHandlerLinks links;
    return links;
}

void logMissing(const char* what) { log(levels::error, "[Window]", "No handler installed for", what); }
} // namespace

// Replaces the whole table: a member left empty in the new one is uninstalled, even if it was set
// before.
void installCommandHandlerLinks(CommandHandlerLinks links) { installed() = std::move(links); }

const CommandHandlerLinks& installedCommandHandlerLinks() { return installed(); }

namespace links {

namespace {
template <typename Signature, typename... Args>
void callInstalled(const std::function<Signature>& handler, const char* what, Args&&... args) {
    if (handler) {
        handler(std::forward<Args>(args)...);
    } else {
        logMissing(what);
    }
}
} // namespace

void openFilesInEditor(const std::vector<std::string>& paths) {
    callInstalled(installed().openFilesInEditor, "openFilesInEditor", paths);
}

void setRating(int rating, const std::string& path) { callInstalled(installed().setRating, "setRating", rating, path); }

void addDirToFavorites() { callInstalled(installed().addDirToFavorites, "addDirToFavorites"); }

void removeDirFromFavorites() { callInstalled(installed().removeDirFromFavorites, "removeDirFromFavorites"); }

void hideBrowserStatusBar() { callInstalled(installed().hideBrowserStatusBar, "hideBrowserStatusBar"); }

void hideEditorStatusBar() { callInstalled(installed().hideEditorStatusBar, "hideEditorStatusBar"); }

} // namespace links

} // namespace lumivant
