#pragma once
// What the main window, the full-screen preview, the folder tool and the status bars call of the command handlers, which live
// above the widgets; start-up installs the application's handlers here. Until then each call
// logs that nothing is installed and does nothing. GUI thread only.
#include <functional>
#include <string>
#include <vector>

namespace lumivant {

struct CommandHandlerLinks {
    // Shows the first file's folder in the browser, selects the files in it and opens all of them
    // in the editor.
    std::function<void(const std::vector<std::string>& paths)> openFilesInEditor;
    // Rates the file's catalog entry (0 clears it); an empty path rates the browser's selection.
    std::function<void(int rating, const std::string& path)> setRating;
    // Adds the browser's current folder to the favourites (refused and logged unless every folder
    // is listed) or removes it; each publishes when it changed the list.
    std::function<void()> addDirToFavorites;
    std::function<void()> removeDirFromFavorites;
    // Turn the workspace's status bar off and publish.
    std::function<void()> hideBrowserStatusBar;
    std::function<void()> hideEditorStatusBar;
};

void installCommandHandlerLinks(CommandHandlerLinks links);
const CommandHandlerLinks& installedCommandHandlerLinks();

namespace links {
void openFilesInEditor(const std::vector<std::string>& paths);
void setRating(int rating, const std::string& path);
void addDirToFavorites();
void removeDirFromFavorites();
void hideBrowserStatusBar();
void hideEditorStatusBar();
} // namespace links

} // namespace lumivant
