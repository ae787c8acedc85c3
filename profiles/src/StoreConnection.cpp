/*
 * Opens SQLite connections for the profile stores and words their log lines. A read-only request
 * returns before any schema work, while a writable one may first run the schema statements behind
 * a once_flag that the whole process shares per path. Each call hands the caller a connection of
 * its own.
 */
#include "profiles/src/StoreConnection.h"

#include "app/Log.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <map>
#include <mutex>

namespace lumivant::platform::store {
namespace {

constexpr int kBusyTimeoutMs = 2000;

// Paths whose schema was synchronised in this process. Nodes of a std::map never move, so a
// once_flag can be used after the registry lock is released.
std::once_flag& schemaFlag(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, std::once_flag> flags;
    std::lock_guard lock(mutex);
    return flags[path];
}

} // namespace

std::unique_ptr<SQLite::Database> openConnection(const std::string& path, bool readOnly, bool synchronise,
                                                 const std::vector<std::string>& schema) {
    if (readOnly) {
        return std::make_unique<SQLite::Database>(path, SQLite::OPEN_READONLY, kBusyTimeoutMs);
    }
    auto db = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, kBusyTimeoutMs);
    if (synchronise) {
        // Other threads opening the same path wait here until the first run ends. The catch inside
        // the lambda makes call_once count a failed run as done, so the statements are not tried
        // again in this process.
        std::call_once(schemaFlag(path), [&] {
            try {
                SQLite::Transaction transaction(*db);
                for (const auto& statement : schema) {
                    db->exec(statement);
                }
                transaction.commit();
            } catch (const std::exception&) {
            }
        });
    }
    return db;
}

void logFailure(const char* what, const std::string& path, const Error& error) {
    log(levels::error, "[Core Assets]", what, path, error.message());
}

void logAbsent(const std::string& path) {
    log(levels::info, "[Core Assets]", "Profile store not found:", path);
}

} // namespace lumivant::platform::store
