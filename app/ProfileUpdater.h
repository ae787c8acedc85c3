#pragma once
// The profile updater: the helper program in the bundle that installs film, camera and print
// profiles into the user's folders. When it has ended, the film-profile catalogue is reloaded.
#include <functional>
#include <string>
#include <vector>

namespace lumivant {

// The action of "ck.global.ShowUpdateProfiles": starts the bundle's profile updater for the
// film-profile catalogue's user-data folder without blocking the window; its completion job
// runs on the GUI thread when it has ended. Never throws.
void showWidget_ProfileUpdater();

// The updater's seven arguments for a user-data folder.
std::vector<std::string> profileUpdaterArguments(const std::string& userDataFolder);

// Starts `program` with the updater's arguments. When the program is missing or unreadable the
// error is logged and nothing else happens; otherwise `completionJob` is posted to the main
// window (the application object while there is none) once the program has ended or could not
// be started. A non-zero exit is logged as an error. One updater runs at a time: while one runs,
// another start is refused (logged). Returns whether the program was started.
bool startProfileUpdater(const std::string& program, const std::string& userDataFolder,
                         std::function<void()> completionJob);

// The completion job: the profile prompt may be offered again, the catalogue reloads and the UI
// state is published.
void profileUpdaterFinished();

} // namespace lumivant
