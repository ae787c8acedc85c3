/*
 * Declares the camera profile tables and opens connections to the file that holds them. A writable
 * store does its upkeep once, in the constructor: it opens the file, which creates the schema,
 * then gives rows with a zero hash the FNV-1a hash of their id. A read-only store skips this and
 * touches no file until makeStorage is called. The object keeps no connection, so each makeStorage
 * call opens a new one.
 */
#include "profiles/src/camera/ProfileStorage.h"

#include "gpu/Hash.h"
#include "profiles/src/StoreConnection.h"
#include "profiles/src/film/ProfileStorage.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace lumivant::platform::camera {
namespace {

// The updated_at defaults hold the time at which the schema is declared.
std::vector<std::string> schema() {
    // The time becomes part of the CREATE text, so a table keeps the default it was first created
    // with. Later calls build a newer text, but IF NOT EXISTS leaves an existing table as it is.
    const std::string now = std::to_string(static_cast<long long>(std::time(nullptr)));
    return {
        R"(CREATE TABLE IF NOT EXISTS vendors (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, )"
        R"(is_published INTEGER NOT NULL DEFAULT 0, updated_at INTEGER NOT NULL DEFAULT )" + now +
            R"(, data BLOB NOT NULL))",
        R"(CREATE TABLE IF NOT EXISTS models (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, )"
        R"(vendor_id TEXT NOT NULL, is_published INTEGER NOT NULL DEFAULT 0, updated_at INTEGER NOT NULL DEFAULT )" +
            now + R"(, data BLOB NOT NULL))",
        R"(CREATE TABLE IF NOT EXISTS formats (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, )"
        R"(vendor_id TEXT NOT NULL, is_published INTEGER NOT NULL DEFAULT 0, updated_at INTEGER NOT NULL DEFAULT )" +
            now + R"(, data BLOB NOT NULL))",
        R"(CREATE TABLE IF NOT EXISTS profiles (id TEXT PRIMARY KEY NOT NULL, hash INTEGER NOT NULL DEFAULT 0, )"
        R"(caption TEXT NOT NULL, is_published INTEGER NOT NULL DEFAULT 0, is_video_enabled INTEGER NOT NULL DEFAULT 0, )"
        R"(is_photo_enabled INTEGER NOT NULL DEFAULT 0, db_version INTEGER NOT NULL DEFAULT 0, )"
        R"(updated_at INTEGER NOT NULL DEFAULT )" + now +
            R"(, vendor_id TEXT NOT NULL, model_id TEXT NOT NULL, format_id TEXT NOT NULL, )"
            R"(revision INTEGER NOT NULL, data BLOB NOT NULL))",
        R"(CREATE INDEX IF NOT EXISTS idx_vendor_name ON vendors (name))",
        R"(CREATE INDEX IF NOT EXISTS idx_model_name ON models (name))",
        R"(CREATE INDEX IF NOT EXISTS idx_model_vendor_id ON models (vendor_id))",
        R"(CREATE INDEX IF NOT EXISTS idx_format_name ON formats (name))",
        R"(CREATE INDEX IF NOT EXISTS idx_format_vendor_id ON formats (vendor_id))",
        R"(CREATE UNIQUE INDEX IF NOT EXISTS idx_profile_id ON profiles (vendor_id, model_id, format_id))",
        R"(CREATE INDEX IF NOT EXISTS idx_profile_caption ON profiles (caption))",
        R"(CREATE INDEX IF NOT EXISTS idx_profiles_table_hash ON profiles (hash))",
    };
}

} // namespace

// The path is built from the member because the parameter has already been moved from, which
// relies on storageFolder_ being declared before databasePath_. Test mode depends on the variable
// being set at all, whatever its value.
ProfileStorage::ProfileStorage(std::string storageFolder, bool readOnly)
    : readOnly_(readOnly),
      storageFolder_(std::move(storageFolder)),
      databasePath_(storageFolder_ + "/" + kFileName),
      testMode_(std::getenv(detail::MLutProfileStorage::kTestModeVariable) != nullptr) {
    if (readOnly_) {
        return;
    }
    try {
        auto db = makeStorage();
        std::vector<std::string> ids;
        {
            // Ids are collected first and the statement is closed with this block, so the updates
            // below do not change the hash column under a running query. Rows with a db_version
            // above kDbVersion are left alone.
            SQLite::Statement rows(*db, R"(SELECT id FROM profiles WHERE hash = 0 AND db_version <= ? )"
                                        R"(ORDER BY caption ASC)");
            rows.bind(1, kDbVersion);
            while (rows.executeStep()) {
                ids.push_back(rows.getColumn(0).getString());
            }
        }
        // One transaction covers all the updates: either every collected row gets its hash or none
        // does.
        SQLite::Transaction transaction(*db);
        SQLite::Statement setHash(*db, R"(UPDATE profiles SET hash = ? WHERE id = ?)");
        for (const auto& id : ids) {
            // SQLite integers are signed, so the upper half of the 64-bit hash range is stored as
            // negative numbers.
            setHash.bind(1, static_cast<std::int64_t>(fnv1a_hash(id)));
            setHash.bind(2, id);
            setHash.exec();
            // A statement that has run must be reset before new values can be bound for the next
            // id.
            setHash.reset();
        }
        transaction.commit();
    } catch (const std::exception&) {
        // Rolled back; the rows keep their hashes.
    }
}

// Synchronising is tied to being writable, since a read-only connection could not create tables.
std::unique_ptr<SQLite::Database> ProfileStorage::makeStorage() const {
    return store::openConnection(databasePath_, readOnly_, !readOnly_, schema());
}

} // namespace lumivant::platform::camera
