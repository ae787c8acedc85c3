#pragma once
// The catalog's one SQLite connection ("catalog.db"): opening with the connection's pragmas, the
// schema on first use, single statements, prepared statements for the repository, immediate
// transactions, and the reader-writer lock under which the repository runs every statement.
// Knows nothing of entries or projects beyond the schema.
//
//   CatalogDatabase database(folder + "/catalog.db");            // throws when it cannot open
//   std::unique_lock lock(database.lock);
//   CatalogStatement statement = database.prepare("UPDATE entries SET rating = ? WHERE id = ?");
#include <memory>
#include <shared_mutex>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace lumivant {

struct CatalogStatementFinalizer {
    void operator()(sqlite3_stmt* statement) const;
};
// A prepared statement, finalized when it goes; null when it did not prepare.
using CatalogStatement = std::unique_ptr<sqlite3_stmt, CatalogStatementFinalizer>;

// Thrown by the constructor for a file that can be read but is no catalog: not a database,
// damaged, a schema version that is no number, or a folder in the file's place. Nothing in it can
// be used, so it may be set aside and a fresh catalog started (CatalogManager). A file that cannot
// be read or written (permissions, a full disk, another program's lock) is never this.
class DamagedCatalog : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CatalogDatabase {
public:
    // Opens or creates the file (and its parent folders), sets the pragmas and creates the schema
    // when the file holds none. Throws std::runtime_error "Failed to open catalog database: " with
    // the cause (SQLite's message and the system's reason for a file it cannot read or use, or a
    // schema version that is no number or does not fit), "Failed to create schema: ...", or the
    // file-system error of creating the folder; a failed open leaves no connection and writes
    // nothing into the file. A file that is no catalog throws DamagedCatalog (same texts).
    explicit CatalogDatabase(const std::string& path);
    ~CatalogDatabase();
    CatalogDatabase(const CatalogDatabase&) = delete;
    CatalogDatabase& operator=(const CatalogDatabase&) = delete;

    // Runs one or more statements without results; false (after an error line) on failure.
    bool exec(const std::string& sql);
    // The same, giving SQLite's result code.
    int execResult(const std::string& sql);
    // The first statement of the text, compiled; null (after an error line) on failure.
    CatalogStatement prepare(const std::string& sql);
    // The first column of the first row as an int; `fallback` without a row or when the statement
    // does not compile (then nothing is written).
    int queryInt(const std::string& sql, int fallback);

    // "BEGIN IMMEDIATE" (SQLite's result code: SQLITE_BUSY while another connection writes),
    // "COMMIT", "ROLLBACK"; failures are written out.
    int beginTransaction();
    void commit();
    void rollback();

    // SQLite's result code of the connection's last failed call; meaningful under the exclusive
    // lock, where no other thread uses the connection.
    int lastResult() const;

    // The "schema_version" of `meta`; 0 when the file has no `meta` or no version in it. Throws
    // (as the constructor) when the file cannot be read or the version is no number.
    int schemaVersion();

    // Whether statements of the calling thread wait (briefly) for another connection's lock, or
    // fail at once with SQLITE_BUSY. On by default; the repository's write worker turns it off.
    static void waitForLocksOnThisThread(bool wait);

    const std::string& path() const { return path_; }
    sqlite3* handle() const { return handle_; }

    // Taken by the repository: shared to read, exclusive to write; never recursively.
    std::shared_mutex lock;

private:
    void initialise();
    void createSchema();
    void close() noexcept;

    sqlite3* handle_ = nullptr;
    std::string path_;
};

// An immediate transaction for the life of one repository operation, inside the exclusive lock.
// Rolled back on destruction unless committed (or never begun).
class CatalogTransaction {
public:
    explicit CatalogTransaction(CatalogDatabase& database);
    ~CatalogTransaction();
    CatalogTransaction(const CatalogTransaction&) = delete;
    CatalogTransaction& operator=(const CatalogTransaction&) = delete;

    // Whether BEGIN went through; when not, whether another connection was writing.
    bool begun() const { return begun_; }
    bool busy() const;
    // Commits; afterwards nothing is rolled back, whatever COMMIT gave.
    void commit();

private:
    CatalogDatabase& database_;
    int beginResult_;
    bool begun_;
    bool committed_ = false;
};

} // namespace lumivant
