#pragma once
// Telling the user what the catalog cannot keep. A closed catalog drops every rating and edit of
// the session, so the failure goes to the application log and, once, to the user as a
// notification naming the file. Changes kept while another program held the database's write lock
// and still refused after a while are told the same way, once for each stretch of them.
#include <cstddef>
#include <functional>
#include <string>

namespace lumivant {

// Logs the error at "*ERROR*" and shows the notification on the GUI thread (any thread may call);
// before the main window is shown, at its first publication of the UI state.
void reportClosedCatalog(const std::string& databasePath, const std::string& error);

// The notification's text.
std::string closedCatalogNotice(const std::string& databasePath);

// Logs the damage at "*ERROR*" and tells the user (as reportClosedCatalog) that the damaged
// database was set aside as `aside` and a fresh catalog started.
void reportSetAsideCatalog(const std::string& databasePath, const std::string& aside, const std::string& error);
std::string setAsideCatalogNotice(const std::string& databasePath, const std::string& aside);

// Logs at "*ERROR*" and tells (as reportClosedCatalog) that the changes kept at the last exit in
// the file `path` could not be read (`why`) and were set aside as `aside` (empty: it stays).
void reportDamagedKeptWrites(const std::string& path, const std::string& aside, const std::string& why);
std::string damagedKeptWritesNotice(const std::string& path, const std::string& aside, const std::string& why);

// Logs and tells (as reportClosedCatalog) that changes were dropped: `dropped` because the
// database stayed busy, `failed` because it refused them when their turn came. `then` runs on the
// GUI thread right after the notification (at once without an application object).
void reportUnstoredChanges(std::size_t dropped, std::size_t failed, const std::function<void()>& then = {});
std::string unstoredChangesNotice(std::size_t dropped, std::size_t failed);

// What the exit asks when `count` changes the catalog has not taken could not be kept for the next
// start in `folder` either (`why`: the system's reason): room made or the catalog let go, they can
// still be stored or kept.
std::string unkeptChangesQuestion(std::size_t count, const std::string& folder, const std::string& why);

} // namespace lumivant
