#pragma once
// Setting a damaged catalog aside: the database file (or whatever stands in its place, a folder
// too) and its companions (write-ahead log, shared-memory index, rollback journal) are renamed
// side by side to one dated name, so that nothing of it is lost and SQLite can still open the old
// file with its log, and a fresh catalog can be started under the usual name.
//
//   "/c/catalog.db" at 2026-12-15 15:24:32 -> "/c/catalog.db.damaged-20261215-152432"
//   "/c/catalog.db-wal"                    -> "/c/catalog.db.damaged-20261215-152432-wal"
#include <ctime>
#include <string>

namespace lumivant {

// The dated name for the database path at the local time `when`; `attempt` > 1 appends
// "-<attempt>" (a second catalog damaged within the same second).
std::string damagedCatalogName(const std::string& databasePath, std::time_t when, int attempt = 1);

// Renames the database and each companion present to the first dated name that no file takes yet.
// Gives the new path of the database; throws std::filesystem::filesystem_error when a rename
// fails (the database is renamed first: when it cannot be, nothing has moved). The caller starts
// a fresh catalog only after a full success.
std::string setAsideDamagedCatalog(const std::string& databasePath);

} // namespace lumivant
