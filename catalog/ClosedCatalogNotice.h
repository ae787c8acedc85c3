#pragma once
// Telling that the catalog could not be opened. A closed catalog drops every rating and edit of
// the session, so the failure goes to the application log and, once, to the user as a
// notification naming the file.
#include <string>

namespace lumivant {

// Logs the error at "*ERROR*" and shows the notification on the GUI thread (any thread may call);
// before the main window is shown, at its first publication of the UI state.
void reportClosedCatalog(const std::string& databasePath, const std::string& error);

// The notification's text.
std::string closedCatalogNotice(const std::string& databasePath);

} // namespace lumivant
