#pragma once
// The shape every catalog operation shares: take the database's lock in the operation's mode,
// prepare, bind in order (1 first), step, read, finalize, release. Internal to the catalog
// library (it includes SQLite).
//
//   WriteOutcome outcome = tryWrite(database, "UPDATE entries SET rating = ? WHERE id = ?", rating, entryId);
//   auto id = readRow<std::string>(database, "SELECT id FROM entries WHERE path = ?", readText0, path);
#include "catalog/CatalogDatabase.h"
#include "catalog/CatalogWriteQueue.h"

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace lumivant::catalog_sql {

// Texts are copied by SQLite at bind time, up to their terminating NUL.
inline void bindValue(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.c_str(), -1, SQLITE_TRANSIENT);
}
inline void bindValue(sqlite3_stmt* statement, int index, std::int32_t value) {
    sqlite3_bind_int(statement, index, value);
}
inline void bindValue(sqlite3_stmt* statement, int index, std::int64_t value) {
    sqlite3_bind_int64(statement, index, value);
}
// Nothing binds NULL.
inline void bindValue(sqlite3_stmt* statement, int index, const std::optional<std::string>& text) {
    if (text) {
        bindValue(statement, index, *text);
    } else {
        sqlite3_bind_null(statement, index);
    }
}

template <class... Values> void bindAll([[maybe_unused]] sqlite3_stmt* statement, const Values&... values) {
    int index = 0;
    (bindValue(statement, ++index, values), ...);
}

// A NULL column reads as "".
inline std::string columnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, column))
                           : std::string();
}

// The first column as text; nothing when it is NULL.
inline std::optional<std::string> readOptionalText0(sqlite3_stmt* statement) {
    if (sqlite3_column_type(statement, 0) == SQLITE_NULL) {
        return std::nullopt;
    }
    return columnText(statement, 0);
}

// Prepares, binds and steps with the lock already held; true when the statement ran to completion.
template <class... Values> bool stepToDone(CatalogDatabase& database, const std::string& sql, const Values&... values) {
    const CatalogStatement statement = database.prepare(sql);
    if (!statement) {
        return false;
    }
    bindAll(statement.get(), values...);
    return sqlite3_step(statement.get()) == SQLITE_DONE;
}

// A result code as a write's outcome: busy while another connection holds the write lock.
inline WriteOutcome outcomeOf(int result) {
    if (result == SQLITE_DONE || result == SQLITE_OK) {
        return WriteOutcome::done;
    }
    const int primary = result & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? WriteOutcome::busy : WriteOutcome::failed;
}

// Prepares, binds and steps with the exclusive lock already held.
template <class... Values>
WriteOutcome tryStep(CatalogDatabase& database, const std::string& sql, const Values&... values) {
    const CatalogStatement statement = database.prepare(sql);
    if (!statement) {
        return outcomeOf(database.lastResult()) == WriteOutcome::busy ? WriteOutcome::busy : WriteOutcome::failed;
    }
    bindAll(statement.get(), values...);
    return outcomeOf(sqlite3_step(statement.get()));
}

// One try of a writing statement under the exclusive lock; done when it ran to completion (also
// when no row matched).
template <class... Values>
WriteOutcome tryWrite(CatalogDatabase& database, const std::string& sql, const Values&... values) {
    std::unique_lock lock(database.lock);
    return tryStep(database, sql, values...);
}

// The first row, made by `read`, under the shared lock; nothing without a row.
template <class Row, class Read, class... Values>
std::optional<Row> readRow(CatalogDatabase& database, const std::string& sql, Read read, const Values&... values) {
    std::shared_lock lock(database.lock);
    const CatalogStatement statement = database.prepare(sql);
    if (!statement) {
        return std::nullopt;
    }
    bindAll(statement.get(), values...);
    if (sqlite3_step(statement.get()) != SQLITE_ROW) {
        return std::nullopt;
    }
    return read(statement.get());
}

// Every row, made by `read`, under the shared lock; the rows read before a failing step.
template <class Row, class Read, class... Values>
std::vector<Row> readRows(CatalogDatabase& database, const std::string& sql, Read read, const Values&... values) {
    std::vector<Row> rows;
    std::shared_lock lock(database.lock);
    const CatalogStatement statement = database.prepare(sql);
    if (!statement) {
        return rows;
    }
    bindAll(statement.get(), values...);
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        rows.push_back(read(statement.get()));
    }
    return rows;
}

} // namespace lumivant::catalog_sql
