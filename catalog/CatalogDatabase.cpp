#include "catalog/CatalogDatabase.h"

#include "catalog/CatalogDiagnostics.h"
#include "catalog/CatalogSchema.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace lumivant {

namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX; // 0x10006
// Another instance of the program (or any other connection) writing: wait a moment for it instead
// of failing at once with "database is locked", but never long: callers include the GUI thread,
// and a write still refused is kept and tried again by the repository's write queue.
constexpr int kBusyTimeoutMs = 40;

thread_local bool tWaitForLocks = true;

// SQLite's busy handler: sleeps in growing steps until kBusyTimeoutMs have passed in all (0: give
// up with SQLITE_BUSY); at once on a thread that does not wait.
int waitBriefly(void*, int count) {
    if (!tWaitForLocks) {
        return 0;
    }
    constexpr int kSteps[] = {1, 2, 4, 8, 10};
    int waited = 0;
    for (int i = 0; i < count; ++i) {
        waited += kSteps[std::min<std::size_t>(static_cast<std::size_t>(i), std::size(kSteps) - 1)];
    }
    if (waited >= kBusyTimeoutMs) {
        return 0;
    }
    const int step = kSteps[std::min<std::size_t>(static_cast<std::size_t>(count), std::size(kSteps) - 1)];
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(step, kBusyTimeoutMs - waited)));
    return 1;
}
constexpr std::string_view kSqlError = "[CatalogDatabase] SQL error: ";
constexpr std::string_view kPrepareError = "[CatalogDatabase] Prepare error: ";
const std::string kOpenFailure = "Failed to open catalog database: ";

// SQLite's message for the connection's last failure, with the system's reason when a file could
// not be used ("unable to open database file (Read-only file system)"). SQLite's own last system
// error may be that of a fallback it tried, so a folder or file that cannot be written is named
// first: SQLite must create its log and index files beside the database.
std::string failureOf(sqlite3* handle, const std::string& path) {
    std::string message = sqlite3_errmsg(handle);
    switch (sqlite3_errcode(handle)) {
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_FULL:
    case SQLITE_PERM: {
        const std::string folder = std::filesystem::path(path).parent_path().string();
        int code = 0;
        if (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0 || ::access(path.c_str(), W_OK) != 0) {
            code = errno;
        } else {
            code = sqlite3_system_errno(handle);
        }
        if (code != 0) {
            message += " (" + std::system_category().message(code) + ")";
        }
        break;
    }
    default:
        break;
    }
    return message;
}

std::string columnTextOf(sqlite3_stmt* statement) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, 0))
                           : std::string();
}

// The stored version as the standard string-to-int conversion reads it (leading blanks skipped,
// stopping at the first character that is no digit); a value that holds no number or does not fit
// is refused with its text.
int parseSchemaVersion(const std::string& text) {
    constexpr std::size_t kShown = 40;
    std::string shown(1, '"');
    shown.append(text, 0, kShown).append(text.size() > kShown ? "...\"" : "\"");
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) {
        ++at;
    }
    if (at + 1 < text.size() && text[at] == '+' && text[at + 1] != '-') {
        ++at;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        throw DamagedCatalog(kOpenFailure + "schema version " + shown + " is out of range");
    }
    if (error != std::errc() || end == text.data() + at) {
        throw DamagedCatalog(kOpenFailure + "schema version " + shown + " is not a number");
    }
    return value;
}

std::uint32_t bigEndian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// The SQLite error text of a file that is plainly not a whole database, judged from its header
// and size before SQLite opens it (SQLite would already make its log and index files beside a
// damaged file); empty when the file is missing, new, or looks whole. A write-ahead log with
// frames may legitimately complete the file, so then only SQLite judges.
std::string damageOf(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        return {};
    }
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size == 0) {
        return {};
    }
    std::array<unsigned char, 100> header{};
    std::ifstream in(path, std::ios::binary);
    if (size < header.size() || !in.read(reinterpret_cast<char*>(header.data()), header.size()) ||
        std::memcmp(header.data(), "SQLite format 3", 16) != 0) {
        return sqlite3_errstr(SQLITE_NOTADB);
    }
    const std::uintmax_t walSize = fs::file_size(path + "-wal", error);
    if (!error && walSize > 32) { // more than the log's own header: frames to replay
        return {};
    }
    const std::uint32_t field = bigEndian(header.data() + 16, 2);
    const std::uintmax_t pageSize = field == 1 ? 65536 : field;
    const bool pageSizeValid = pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0;
    // The page count in the header holds while the change counter equals the "valid for" number.
    const std::uint32_t pages = bigEndian(header.data() + 28, 4);
    const bool pagesValid = pages != 0 && std::memcmp(header.data() + 24, header.data() + 92, 4) == 0;
    if (!pageSizeValid || size % pageSize != 0 || (pagesValid && pages * pageSize > size)) {
        return sqlite3_errstr(SQLITE_CORRUPT);
    }
    return {};
}

} // namespace

void CatalogStatementFinalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

CatalogDatabase::CatalogDatabase(const std::string& path) : path_(path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::filesystem::create_directories(parent);
    }
    if (const std::string damage = damageOf(path); !damage.empty()) {
        throw DamagedCatalog(kOpenFailure + damage);
    }
    const int result = sqlite3_open_v2(path.c_str(), &handle_, kOpenFlags, nullptr);
    if (result != SQLITE_OK) {
        const std::string message = handle_ != nullptr ? sqlite3_errmsg(handle_) : sqlite3_errstr(result);
        sqlite3_close_v2(handle_);
        handle_ = nullptr;
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            throw DamagedCatalog(kOpenFailure + message);
        }
        throw std::runtime_error(kOpenFailure + message);
    }
    try {
        sqlite3_busy_handler(handle_, waitBriefly, nullptr);
        initialise();
    } catch (...) {
        // A file this connection could not use is left as it is: no checkpoint of its log into it.
        sqlite3_db_config(handle_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        close();
        throw;
    }
}

CatalogDatabase::~CatalogDatabase() { close(); }

void CatalogDatabase::close() noexcept {
    if (handle_ != nullptr) {
        sqlite3_close_v2(handle_);
        handle_ = nullptr;
    }
}

void CatalogDatabase::initialise() {
    for (const std::string_view pragma : catalog_schema::kPragmas) {
        exec(std::string(pragma));
    }
    if (schemaVersion() == 0) {
        createSchema();
    }
    // A catalog another program holds gains it with the first write that records a trace.
    sqlite3_exec(handle_, std::string(catalog_schema::kFileTraces).c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(handle_, std::string(catalog_schema::kFolderTraces).c_str(), nullptr, nullptr, nullptr);
    // Without it (another program holds the catalog) the folder lookup reads the entries instead.
    sqlite3_exec(handle_, std::string(catalog_schema::kFileNameIndex).c_str(), nullptr, nullptr, nullptr);
}

int CatalogDatabase::schemaVersion() {
    // A new file has no `meta` (version 0, nothing worth a line). Any other failure to read is the
    // catalog's own trouble (a damaged file, a folder it cannot use) and is reported as such, never
    // taken for a missing schema.
    const auto throwReadFailure = [this] {
        const int code = sqlite3_errcode(handle_);
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
            throw DamagedCatalog(kOpenFailure + failureOf(handle_, path_));
        }
        throw std::runtime_error(kOpenFailure + failureOf(handle_, path_));
    };
    const auto compile = [&](const char* sql) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(handle_, sql, -1, &raw, nullptr) != SQLITE_OK) {
            sqlite3_finalize(raw);
            throwReadFailure();
        }
        return CatalogStatement(raw);
    };
    const CatalogStatement tables = compile("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'meta'");
    if (sqlite3_step(tables.get()) != SQLITE_ROW) {
        throwReadFailure();
    }
    if (sqlite3_column_int(tables.get(), 0) == 0) {
        return 0;
    }
    const CatalogStatement version = compile("SELECT value FROM meta WHERE key = 'schema_version'");
    const int step = sqlite3_step(version.get());
    if (step == SQLITE_DONE) {
        return 0;
    }
    if (step != SQLITE_ROW) {
        throwReadFailure();
    }
    if (sqlite3_column_type(version.get(), 0) == SQLITE_NULL) {
        return 0;
    }
    return parseSchemaVersion(columnTextOf(version.get()));
}

void CatalogDatabase::createSchema() {
    // All or nothing: a failure halfway must not leave a catalog whose version vouches for
    // tables it lacks.
    const auto run = [this](const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(handle_, sql, nullptr, nullptr, &error) == SQLITE_OK) {
            return;
        }
        const std::string message = error != nullptr ? error : "Unknown error";
        sqlite3_free(error);
        sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw std::runtime_error("Failed to create schema: " + message);
    };
    run("BEGIN IMMEDIATE");
    run(std::string(catalog_schema::kScript).c_str());
    run("COMMIT");
}

bool CatalogDatabase::exec(const std::string& sql) { return execResult(sql) == SQLITE_OK; }

int CatalogDatabase::execResult(const std::string& sql) {
    char* error = nullptr;
    const int result = sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &error);
    if (result == SQLITE_OK) {
        return result;
    }
    const std::string message = error != nullptr ? error : "Unknown error";
    sqlite3_free(error);
    writeCatalogDiagnostic(kSqlError, message);
    return result;
}

void CatalogDatabase::waitForLocksOnThisThread(bool wait) { tWaitForLocks = wait; }

int CatalogDatabase::lastResult() const { return handle_ != nullptr ? sqlite3_errcode(handle_) : SQLITE_MISUSE; }

CatalogStatement CatalogDatabase::prepare(const std::string& sql) {
    if (handle_ == nullptr) {
        writeCatalogDiagnostic(kPrepareError, "database handle is null");
        return nullptr;
    }
    // The connection's mutex keeps another thread's error from replacing this one's message.
    sqlite3_mutex* mutex = sqlite3_db_mutex(handle_);
    sqlite3_mutex_enter(mutex);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(handle_, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(handle_);
        sqlite3_mutex_leave(mutex);
        sqlite3_finalize(raw);
        writeCatalogDiagnostic(kPrepareError, message);
        return nullptr;
    }
    sqlite3_mutex_leave(mutex);
    return CatalogStatement(raw);
}

int CatalogDatabase::queryInt(const std::string& sql, int fallback) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(handle_, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return fallback;
    }
    const CatalogStatement statement(raw);
    return sqlite3_step(raw) == SQLITE_ROW ? sqlite3_column_int(raw, 0) : fallback;
}

int CatalogDatabase::beginTransaction() { return execResult("BEGIN IMMEDIATE"); }
void CatalogDatabase::commit() { exec("COMMIT"); }
void CatalogDatabase::rollback() { exec("ROLLBACK"); }

CatalogTransaction::CatalogTransaction(CatalogDatabase& database)
    : database_(database), beginResult_(database_.beginTransaction()), begun_(beginResult_ == SQLITE_OK) {}

CatalogTransaction::~CatalogTransaction() {
    if (begun_ && !committed_) {
        database_.rollback();
    }
}

bool CatalogTransaction::busy() const {
    const int primary = beginResult_ & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

void CatalogTransaction::commit() {
    database_.commit();
    committed_ = true;
}

} // namespace lumivant
