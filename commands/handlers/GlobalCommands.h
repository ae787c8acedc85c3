#pragma once
// The handlers of the global commands and of the variants command: the preferences, the update
// check, an image's metadata, the current edit after the film profiles were reloaded, and leaving
// the variants workspace. GUI thread; the dialogs are modal and destroyed when they close.
#include <QString>

class QWidget;

namespace lumivant {
class UpdateCheckService;
}

namespace lumivant::commands {

// Opens the preferences on the "Software Update" page while an update is available, and marks the
// update as seen once the dialog has shown it; otherwise on the first page.
void showSettings();
void showSettings(UpdateCheckService& updates);
// The preferences dialog over the main window on the named page (empty: the first one).
void showSettingsDialog(const QString& section);
// Moves the dialog to the middle of the main window (halves rounded toward zero); nothing when
// either is missing.
void centerOnMainWindow(QWidget* dialog, QWidget* mainWindow);
void checkForUpdates();
void checkForUpdates(UpdateCheckService& updates);
// The metadata of the editor's current image, or else of the one image selected in the browser.
void showMetadata();
// After a (re)load of the film profiles: the current edit takes the default film profile and the
// preset thumbnails render again; nothing while no film profile is installed.
void reinitReloadedProfiles();
void cancelVariants();

} // namespace lumivant::commands
