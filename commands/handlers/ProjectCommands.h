#pragma once
// The handlers of the browser's project commands: creating, deleting, cloning and renaming catalog
// projects, opening one in the editor, adding the selected images or one image to a project (an
// existing one or a new one), removing images from the project shown, and relinking a project
// entry to another file. GUI thread, synchronous; the dialogs they show are modal.
//
// Like the browser handlers they act on the services given (BrowserServices::application() for the
// application's) and take the browser model's word for whether a project is shown.
#include "commands/handlers/BrowserCommands.h"

#include <string>

namespace lumivant::commands {

void addProject(const BrowserServices& s);
// Each asks before deleting; the project shown stays selected even when it was the one deleted.
void deleteSelectedProject(const BrowserServices& s);
void deleteProject(const BrowserServices& s, const std::string& projectId);
void renameProject(const BrowserServices& s, const std::string& projectId);
// A new project with the same images in the same order, each with its project edit; no previews.
void duplicateProject(const BrowserServices& s, const std::string& projectId);
// Every image of the project as editor documents; "Project is empty" when it has none.
void editProject(const BrowserServices& s, const std::string& projectId);

// Adding images: from a project shown, each new entry takes the edit of the entry it came from,
// otherwise the image's own edit. An empty project that receives images is shown.
void addSelectedFilesToProject(const BrowserServices& s, const std::string& projectId);
void addSelectedFilesToNewProject(const BrowserServices& s);
void addFileToProject(const BrowserServices& s, const std::string& projectId, const std::string& path);
void addFileToNewProject(const BrowserServices& s, const std::string& path);

// Removing entries from the project shown.
void removeSelectedFilesFromProject(const BrowserServices& s);
void removeFileFromProject(const BrowserServices& s, const std::string& projectEntryId);

// Lets the user pick another file for a project entry of the project shown. The entry is added
// anew (with its edit) before the old one goes, so a failed add loses nothing.
void relinkFile(const BrowserServices& s, const std::string& projectEntryId);

} // namespace lumivant::commands
