/*
 * Keeps film and print profile metadata in SQLite, one MessagePack blob per row with the
 * searchable fields copied into columns. Lookups go by id hash to the highest actual revision,
 * decode the blob and resolve its file path inside the store's LUT folder. A writable store first
 * runs refresh, which checks the rows against the files on disk, fills in expand data and numbers
 * the listable rows; update later replaces rows and renumbers them. Each public query opens its
 * own connection, whereas update works on the one its caller passes in. The mutex is not
 * recursive, so the methods called under it do not lock again.
 */
#include "profiles/src/film/ProfileStorage.h"

#include "gpu/Hash.h"
#include "state/LutFolders.h"
#include "profiles/MLutXmpFile.h"
#include "state/ProfilePaths.h"
#include "profiles/src/StoreConnection.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdlib>
#include <filesystem>
#include <ctime>

namespace lumivant::platform {
namespace detail {
namespace {

// Built once and shared by film and print stores, whose tables are alike. The unique index on (id,
// revision) allows several revisions of a profile side by side but not the same one twice, which
// is why update deletes before it inserts.
const std::vector<std::string>& filmSchema() {
    static const std::vector<std::string> statements = {
        R"(CREATE TABLE IF NOT EXISTS profiles ("index" INTEGER PRIMARY KEY UNIQUE NOT NULL, )"
        R"(ordered_index INTEGER NOT NULL, updated_at INTEGER NOT NULL, id TEXT NOT NULL, )"
        R"(caption TEXT NOT NULL, hash INTEGER NOT NULL, revision INTEGER NOT NULL, )"
        R"(is_actual INTEGER NOT NULL DEFAULT 1, data BLOB NOT NULL, db_version INTEGER NOT NULL DEFAULT 0, )"
        R"(is_published INTEGER NOT NULL DEFAULT 0, is_video_enabled INTEGER NOT NULL DEFAULT 1, )"
        R"(is_photo_enabled INTEGER NOT NULL DEFAULT 1, color_type INTEGER NOT NULL DEFAULT 0, )"
        R"(film_type INTEGER NOT NULL DEFAULT 0))",
        R"(CREATE TABLE IF NOT EXISTS time_keys ("index" INTEGER PRIMARY KEY UNIQUE NOT NULL, )"
        R"(instance_id INTEGER NOT NULL, updated_at INTEGER NOT NULL, hash INTEGER NOT NULL, time INTEGER NOT NULL))",
        R"(CREATE TABLE IF NOT EXISTS instance ("index" INTEGER PRIMARY KEY UNIQUE NOT NULL, )"
        R"(instance_id INTEGER NOT NULL, updated_at INTEGER NOT NULL, hash INTEGER NOT NULL))",
        R"(CREATE UNIQUE INDEX IF NOT EXISTS idx_profiles_table_id ON profiles (id, revision))",
        R"(CREATE INDEX IF NOT EXISTS idx_profiles_table_ordered_index ON profiles (ordered_index))",
        R"(CREATE INDEX IF NOT EXISTS idx_profiles_table_hash ON profiles (hash))",
        R"(CREATE INDEX IF NOT EXISTS idx_profiles_table_db_version ON profiles (db_version))",
        R"(CREATE INDEX IF NOT EXISTS idx_profiles_actual ON profiles (hash, is_actual, db_version))",
        R"(CREATE INDEX IF NOT EXISTS idx_time_keys_time ON time_keys (instance_id, time))",
        R"(CREATE INDEX IF NOT EXISTS idx_instance ON instance ("index"))",
        R"(CREATE INDEX IF NOT EXISTS idx_instance_hash ON instance (hash))",
    };
    return statements;
}

// The listable rows: actual, any data version, video-enabled while the store is video-only,
// published unless the store is in test mode.
constexpr const char* kListableWhere =
    R"(WHERE is_actual = 1 AND db_version >= -1 AND (is_video_enabled = 1 OR :videoOnly = 0) )"
    R"(AND (is_published = 1 OR :testMode = 1))";

// Keeps the bits and changes only the sign, as SQLite has no unsigned 64-bit integer: a hash of
// 2^64 - 1 is stored as -1. Queries must bind the hash through this same conversion to match, and
// refresh casts it back.
std::int64_t storedHash(std::uint64_t hash) {
    return static_cast<std::int64_t>(hash);
}

std::string notFoundMessage() {
    return "Film profile has not been found...";
}

} // namespace

// databasePath_ is built from members that are declared, and so initialised, before it. An empty
// reader is replaced by readExpandData here, so refresh can call expandReader_ without testing it.
// Test mode is read from the environment once and stays fixed for the life of the store.
MLutProfileStorage::MLutProfileStorage(std::string storageFolder, bool readOnly, std::string fileName, std::string lutFolder,
                                       ExpandReader expandReader)
    : readOnly_(readOnly),
      testMode_(std::getenv(kTestModeVariable) != nullptr),
      storageFolder_(std::move(storageFolder)),
      fileName_(std::move(fileName)),
      databasePath_(storageFolder_ + "/" + fileName_),
      lutFolder_(std::move(lutFolder)),
      expandReader_(expandReader ? std::move(expandReader) : ExpandReader(readExpandData)) {
    // An inaccessible folder is not an error here: the queries report their own failures.
    if (!readOnly_) {
        std::lock_guard lock(mutex_);
        refresh();
    }
}

MLutProfileStorage::~MLutProfileStorage() = default;

// The synchronise flag has no effect on a read-only store, because openConnection returns before
// looking at it.
std::unique_ptr<SQLite::Database> MLutProfileStorage::makeStorage(bool synchronise) const {
    return store::openConnection(databasePath_, readOnly_, synchronise, filmSchema());
}

// Takes the lock itself, so it must not be called with mutex_ held. DISTINCT folds several
// listable revisions of a profile into one id. A failure partway through drops the ids gathered so
// far and returns only the error.
std::expected<std::vector<std::string>, Error> MLutProfileStorage::listIds() {
    std::lock_guard lock(mutex_);
    try {
        auto db = makeStorage(false);
        SQLite::Statement query(*db, std::string(R"(SELECT DISTINCT id FROM profiles )") + kListableWhere +
                                         R"( ORDER BY id ASC)");
        query.bind(":videoOnly", videoOnly_ ? 1 : 0);
        query.bind(":testMode", testMode_ ? 1 : 0);
        std::vector<std::string> ids;
        while (query.executeStep()) {
            ids.push_back(query.getColumn(0).getString());
        }
        return ids;
    } catch (const std::exception& e) {
        return std::unexpected(Error(error_code::io_failed, e.what()));
    } catch (...) {
        return std::unexpected(Error(error_code::io_failed, "unknown"));
    }
}

// Turns a failure of listIds into an empty list and a log line, so callers cannot tell it from a
// store with nothing to offer; those who need to know call listIds. It takes no lock of its own,
// since listIds does.
std::vector<std::string> MLutProfileStorage::list() {
    auto ids = listIds();
    if (!ids) {
        // Before the first profile update there is no store at all: nothing failed.
        std::error_code ignored;
        // The error_code overload keeps the check from throwing. The file is looked for only after
        // the listing has failed, to choose between the info line and the error line.
        if (!std::filesystem::exists(databasePath_, ignored)) {
            store::logAbsent(databasePath_);
        } else {
            store::logFailure("Profile store could not be listed:", databasePath_, ids.error());
        }
        return {};
    }
    return std::move(*ids);
}

// Locks, hashes the id and leaves the rest to get, which must stay free of locking for this call
// to work.
std::expected<ProfileMetadata, Error> MLutProfileStorage::getProfile(const std::string& id, std::int32_t minDbVersion) {
    std::lock_guard lock(mutex_);
    return get(fnv1a_hash(id), minDbVersion);
}

std::expected<ProfileMetadata, Error> MLutProfileStorage::get(std::uint64_t idHash, std::int32_t minDbVersion) {
    try {
        auto db = makeStorage(false);
        return getOn(*db, idHash, minDbVersion);
    } catch (const std::exception& e) {
        return std::unexpected(Error(error_code::io_failed, e.what()));
    } catch (...) {
        return std::unexpected(Error(error_code::io_failed, "unknown"));
    }
}

// Shared by get and refresh, which pass in their own connection, so that refresh reads through its
// open transaction. Exceptions from the database or the decoding pass through to the caller, while
// a missing row or a refused path comes back as an Error.
std::expected<ProfileMetadata, Error> MLutProfileStorage::getOn(SQLite::Database& db, std::uint64_t idHash,
                                                                std::int32_t minDbVersion) const {
    // With actual revisions 2, 3 and 5 of a profile, revision 5 is returned. If 5 has a db_version
    // below minDbVersion, it is filtered out before the ordering and 3 is returned.
    SQLite::Statement query(db, R"(SELECT data FROM profiles WHERE hash = ? AND is_actual = 1 )"
                                R"(AND db_version >= ? ORDER BY revision DESC LIMIT 1)");
    query.bind(1, storedHash(idHash));
    query.bind(2, minDbVersion);
    if (!query.executeStep()) {
        return std::unexpected(Error(error_code::not_found, notFoundMessage()));
    }
    const SQLite::Column data = query.getColumn(0);
    const auto* bytes = static_cast<const std::uint8_t*>(data.getBlob());
    // The blob belongs to the statement and is valid only while the row is current, so its bytes
    // are copied before decoding.
    ProfileMetadata metadata = fromMessagePack(std::vector<std::uint8_t>(bytes, bytes + data.getBytes()));
    // A row without a path names no file: refused like a path that leads out of the folder.
    auto local = resolveLocalPath(storageFolder_, metadata.local_path, lutFolder_);
    if (!local) {
        return std::unexpected(local.error());
    }
    // Callers get the resolved path in place of the stored one. Refresh writes this record back
    // when it fills in expand data, so the resolved form then ends up in the row as well.
    metadata.local_path = std::move(*local);
    return metadata;
}

// Replaces a profile's row unless the stored one is already up to date. It takes neither the lock
// nor a transaction: refresh calls it with both in place, and any other caller that wants the
// delete, insert and renumbering to succeed or fail together must open a transaction on `db`
// first.
Error MLutProfileStorage::update(SQLite::Database& db, const ProfileMetadata& metadata, bool force) {
    if (readOnly_) {
        return Error(error_code::parse_failed, "Profile db is read only");
    }
    try {
        const std::uint64_t hash = fnv1a_hash(metadata.id);
        {
            // The block closes this query before the table is changed. When no actual row is
            // found, the checks are skipped and the profile is written as new.
            SQLite::Statement current(db, R"(SELECT revision, db_version, is_published FROM profiles )"
                                          R"(WHERE hash = ? AND is_actual = 1 ORDER BY revision DESC LIMIT 1)");
            current.bind(1, storedHash(hash));
            if (current.executeStep()) {
                const auto storedRevision = static_cast<std::uint16_t>(current.getColumn(0).getInt64());
                // Any one reason is enough to write. Against a stored revision 3 with layout 1100
                // and published set, an incoming published revision 3 is skipped, while revision
                // 4, a cleared published flag, or `force` leads to a write.
                const bool write = storedRevision < metadata.revision || current.getColumn(1).getInt() < kDbVersion ||
                                   (current.getColumn(2).getInt() != 0) != metadata.is_published || force;
                if (!write) {
                    return {};
                }
            }
        }
        const auto data = toMessagePack(metadata);
        const auto revision = static_cast<std::uint16_t>(metadata.revision);

        // Removes the same revision, which the unique index would otherwise reject, along with
        // older ones. Higher revisions stay: writing revision 3 when 2, 3 and 5 are stored leaves
        // 3 and 5, and lookups still prefer 5 while it is actual.
        SQLite::Statement remove(db, R"(DELETE FROM profiles WHERE id = ? AND revision <= ?)");
        remove.bind(1, metadata.id);
        remove.bind(2, revision);
        remove.exec();

        SQLite::Statement insert(db,
            R"(INSERT INTO profiles (ordered_index, updated_at, id, caption, hash, revision, is_actual, )"
            R"(data, db_version, is_published, is_video_enabled, is_photo_enabled, color_type, film_type) )"
            R"(VALUES (0, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?))");
        // The literals 0 and 1 in VALUES take no parameter number, so the bind positions run from
        // 1 to 12 across the remaining columns. The 0 for ordered_index is a placeholder until
        // renumber runs below.
        insert.bind(1, static_cast<std::int64_t>(std::time(nullptr)));
        insert.bind(2, metadata.id);
        insert.bind(3, metadata.caption);
        insert.bind(4, storedHash(hash));
        insert.bind(5, revision);
        insert.bind(6, data.data(), static_cast<int>(data.size()));
        insert.bind(7, kDbVersion);
        insert.bind(8, metadata.is_published ? 1 : 0);
        insert.bind(9, metadata.is_video_enabled ? 1 : 0);
        insert.bind(10, metadata.is_photo_enabled ? 1 : 0);
        insert.bind(11, metadata.color_type);
        insert.bind(12, metadata.film_type);
        insert.exec();

        renumber(db);
        return {};
    } catch (const std::exception& e) {
        return Error(error_code::io_failed, e.what());
    } catch (...) {
        return Error(error_code::io_failed, "unknown");
    }
}

// Gives the listable rows consecutive positions from 0 in id order. With rows a, b and c where b
// is unpublished outside test mode, a gets 0, c gets 1 and b keeps its old number. Primary keys
// are collected before the first UPDATE, so the query is not stepped while the table changes.
void MLutProfileStorage::renumber(SQLite::Database& db) const {
    SQLite::Statement rows(db, std::string(R"(SELECT `index` FROM profiles )") + kListableWhere + R"( ORDER BY id ASC)");
    rows.bind(":videoOnly", videoOnly_ ? 1 : 0);
    rows.bind(":testMode", testMode_ ? 1 : 0);
    std::vector<std::int64_t> indices;
    while (rows.executeStep()) {
        indices.push_back(rows.getColumn(0).getInt64());
    }
    SQLite::Statement set(db, R"(UPDATE profiles SET ordered_index = ? WHERE `index` = ?)");
    for (std::size_t position = 0; position < indices.size(); ++position) {
        set.bind(1, static_cast<std::int64_t>(position));
        set.bind(2, indices[position]);
        set.exec();
        set.reset();
    }
}

// Brings the rows in line with the files on disk. It runs in the constructor of a writable store
// with mutex_ held, so it uses getOn and update, which do not lock, rather than getProfile. Each
// phase has its own connection and transaction, so a failed numbering does not undo the marks of
// the first phase.
void MLutProfileStorage::refresh() {
    // Phase 1: mark rows whose file is missing, fill in missing expand data from the files.
    bool anyRow = false;
    try {
        // The only place that asks for the schema; the other methods open the file without it and
        // rely on this first run.
        auto db = makeStorage(true);
        SQLite::Transaction transaction(*db);
        struct Row {
            std::int64_t index;
            std::uint64_t hash;
        };
        // Rows are read in full before the loop, because the loop updates, deletes and inserts in
        // the same table.
        std::vector<Row> rows;
        {
            SQLite::Statement all(*db, R"(SELECT `index`, hash FROM profiles ORDER BY id ASC)");
            while (all.executeStep()) {
                rows.push_back({all.getColumn(0).getInt64(), static_cast<std::uint64_t>(all.getColumn(1).getInt64())});
            }
        }
        anyRow = !rows.empty();
        SQLite::Statement setActual(*db, R"(UPDATE profiles SET is_actual = ? WHERE `index` = ?)");
        for (const Row& row : rows) {
            std::expected<ProfileMetadata, Error> record = std::unexpected(Error());
            // The inner try confines a record that cannot be read or decoded to its own row, which
            // is marked as not actual while the loop goes on. Without it, one bad blob would roll
            // back the whole phase.
            try {
                record = getOn(*db, row.hash, -1);
            } catch (const std::exception& e) {
                record = std::unexpected(Error(error_code::io_failed, e.what()));
            }
            std::string path;
            bool actual = false;
            if (record && !record->local_path.empty()) {
                path = storageFolder_ + record->local_path;
                // A row counts as actual only if its record was found, its path resolved and the
                // file can be read now.
                actual = check_file_access(path, access_mode::read).ok();
            }
            setActual.bind(1, actual ? 1 : 0);
            setActual.bind(2, row.index);
            setActual.exec();
            setActual.reset();
            // A negative mode marks expand data that was never filled in. Reading it may mean
            // parsing the profile file, so this is done only for such rows and only when the file
            // is readable. If the reader gives nothing, the row stays as it is and is tried again
            // at the next refresh.
            if (actual && record->expand_mode < 0) {
                if (const std::optional<ExpandData> expand = expandReader_(path)) {
                    ProfileMetadata filled = *record;
                    filled.expand_mode = expand->mode;
                    filled.expand_impact = expand->impact;
                    // Force is needed because the revision and published flag are the stored ones,
                    // so a row with a current layout would otherwise be skipped as unchanged.
                    update(*db, filled, true);
                }
            }
        }
        transaction.commit();
    } catch (const std::exception&) {
        // The transaction rolled back; the store keeps its rows as they were.
    }
    // Nothing to number when the table is empty or could not be read. If the first phase failed
    // after reading rows, numbering still goes ahead on the rolled-back state.
    if (!anyRow) {
        return;
    }
    // Phase 2: number the listable rows.
    try {
        // Needed even though update renumbers, since the first phase may change is_actual, and
        // with it the set of listable rows, without calling update.
        auto db = makeStorage(false);
        SQLite::Transaction transaction(*db);
        renumber(*db);
        transaction.commit();
    } catch (const std::exception&) {
    }
}

} // namespace detail

// Without a key or cache folder, this reads what the attributes need and leaves no cache behind. A
// file that cannot be opened gives nothing rather than the defaults, so refresh does not store
// made-up values for it.
std::optional<ExpandData> readExpandData(const std::string& path) {
    auto file = MLutXmpFile::open(path, {}, {}, false);
    if (!file) {
        return std::nullopt;
    }
    return ExpandData{file->getExpandBlendingMode(), file->getExpandImpact()};
}

// The film and print stores differ only in the database file name and the LUT folder passed to the
// base, which does all the work, including the refresh of a writable store.
film::ProfileStorage::ProfileStorage(std::string storageFolder, bool readOnly, ExpandReader expandReader)
    : MLutProfileStorage(std::move(storageFolder), readOnly, kFileName, lut_folders::film, std::move(expandReader)) {}

print::ProfileStorage::ProfileStorage(std::string storageFolder, bool readOnly, ExpandReader expandReader)
    : MLutProfileStorage(std::move(storageFolder), readOnly, kFileName, lut_folders::print, std::move(expandReader)) {}

} // namespace lumivant::platform
