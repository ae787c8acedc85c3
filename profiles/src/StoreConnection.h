#pragma once
// Connections of the profile stores. Internal to the profiles library.
#include "gpu/Error.h"

#include <memory>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace lumivant::platform::store {

// Read-only: the file opened read-only (a missing file is an error, none is created).
// Writable: opened read-write, created when missing; with `synchronise`, `schema` (CREATE ...
// IF NOT EXISTS statements) runs once per path and process, its failure dropped (later queries
// report their own). Both wait a while for a lock held by another connection.
std::unique_ptr<SQLite::Database> openConnection(const std::string& path, bool readOnly, bool synchronise,
                                                 const std::vector<std::string>& schema);

// One "*ERROR*" "[Core Assets]" log line for a store failure.
void logFailure(const char* what, const std::string& path, const Error& error);

// One "INFO" "[Core Assets]" line for a store file that does not exist (yet).
void logAbsent(const std::string& path);

} // namespace lumivant::platform::store
