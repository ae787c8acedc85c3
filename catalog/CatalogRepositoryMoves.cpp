// The repository's entries following their files renamed or moved on the disk.
#include "catalog/CatalogRepository.h"

#include "catalog/CatalogIds.h"
#include "catalog/CatalogManager.h"
#include "catalog/CatalogPendingValues.h"
#include "catalog/CatalogStatements.h"
#include "catalog/CatalogWriteAttempts.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

namespace lumivant {

using namespace catalog_sql;

namespace {

// What an entry at the new path already holds (the browser met the file there and stored its
// plain preview) gives way to what the moved entry holds; it keeps only what the moved one lacks.
// Previews go with the edit they were made of.
constexpr const char* kMergeIntoTarget =
    "UPDATE entries SET file_size = moved.file_size, file_modified_at = moved.file_modified_at, "
    "rating = CASE WHEN moved.rating > 0 THEN moved.rating ELSE entries.rating END, "
    "color_label = CASE WHEN moved.color_label > 0 THEN moved.color_label ELSE entries.color_label END, "
    "flagged = MAX(moved.flagged, entries.flagged), "
    "edit_blob_id = COALESCE(moved.edit_blob_id, entries.edit_blob_id), "
    "preview1_blob_id = CASE WHEN moved.edit_blob_id IS NOT NULL THEN moved.preview1_blob_id "
    "ELSE COALESCE(moved.preview1_blob_id, entries.preview1_blob_id) END, "
    "preview2_blob_id = CASE WHEN moved.edit_blob_id IS NOT NULL THEN moved.preview2_blob_id "
    "ELSE COALESCE(moved.preview2_blob_id, entries.preview2_blob_id) END "
    "FROM (SELECT * FROM entries WHERE id = ?) AS moved WHERE entries.id = ?";

struct MovedEntry {
    std::string id;
    std::string path;
};

// One entry to its new path, inside the caller's transaction: the row takes the new path's id, and
// its snapshots, project entries and tags go with it.
WriteOutcome moveEntry(CatalogDatabase& db, const MovedEntry& entry, const std::string& newPath) {
    const std::optional<std::string> existing =
        [&]() -> std::optional<std::string> {
            const CatalogStatement statement = db.prepare("SELECT id FROM entries WHERE path = ?");
            if (!statement) return std::nullopt;
            bindAll(statement.get(), newPath);
            if (sqlite3_step(statement.get()) != SQLITE_ROW) return std::nullopt;
            return columnText(statement.get(), 0);
        }();
    const std::filesystem::path split(newPath);
    std::string target;
    WriteOutcome outcome = WriteOutcome::done;
    if (existing) {
        target = *existing;
        outcome = tryStep(db, kMergeIntoTarget, entry.id, target);
    } else {
        target = entryIdFor(newPath);
        outcome = tryStep(db,
                          "INSERT INTO entries (id, path, filename, directory, file_size, file_modified_at, rating, "
                          "color_label, flagged, edit_blob_id, preview1_blob_id, preview2_blob_id, created_at) "
                          "SELECT ?, ?, ?, ?, file_size, file_modified_at, rating, color_label, flagged, edit_blob_id, "
                          "preview1_blob_id, preview2_blob_id, created_at FROM entries WHERE id = ?",
                          target, newPath, split.filename().string(), split.parent_path().string(), entry.id);
    }
    if (outcome != WriteOutcome::done || target == entry.id) return outcome;
    const char* const steps[] = {
        // A snapshot of the moved entry replaces the target's of the same name, as a new one would.
        "DELETE FROM snapshots WHERE entry_id = ?2 AND name IN (SELECT name FROM snapshots WHERE entry_id = ?1)",
        "UPDATE snapshots SET entry_id = ?2 WHERE entry_id = ?1",
        "UPDATE project_entries SET entry_id = ?2 WHERE entry_id = ?1",
        "INSERT OR IGNORE INTO entry_tags (entry_id, tag_id) SELECT ?2, tag_id FROM entry_tags WHERE entry_id = ?1",
        "DELETE FROM entries WHERE id = ?1",
    };
    for (const char* step : steps) {
        if (outcome = tryStep(db, step, entry.id, target); outcome != WriteOutcome::done) return outcome;
    }
    return WriteOutcome::done;
}

} // namespace

WriteOutcome tryMovePath(CatalogDatabase& db, const std::string& from, const std::string& to) {
    std::unique_lock lock(db.lock);
    CatalogTransaction transaction(db);
    if (!transaction.begun()) {
        return transaction.busy() ? WriteOutcome::busy : WriteOutcome::failed;
    }
    // The entry of the file itself, or of every file under the folder.
    const std::string under = from + "/";
    std::vector<MovedEntry> moved;
    {
        const CatalogStatement statement =
            db.prepare("SELECT id, path FROM entries WHERE path = ? OR substr(path, 1, length(?)) = ?");
        if (!statement) {
            return outcomeOf(db.lastResult()) == WriteOutcome::busy ? WriteOutcome::busy : WriteOutcome::failed;
        }
        bindAll(statement.get(), from, under, under);
        while (sqlite3_step(statement.get()) == SQLITE_ROW) {
            moved.push_back({columnText(statement.get(), 0), columnText(statement.get(), 1)});
        }
    }
    for (const MovedEntry& entry : moved) {
        const std::string newPath = to + entry.path.substr(from.size());
        if (const WriteOutcome outcome = moveEntry(db, entry, newPath); outcome != WriteOutcome::done) {
            return outcome; // rolled back; a busy database tries the whole move again
        }
    }
    transaction.commit();
    return WriteOutcome::done;
}

bool CatalogRepository::movePath(const std::string& from, const std::string& to) const {
    if (from.empty() || to.empty() || from == to) return true;
    return submit({"move", {from, to}});
}

std::vector<RecordedFolder> CatalogRepository::foldersRecordingNames(const std::string& folder,
                                                                     const std::vector<std::string>& names) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr || names.empty()) {
        return {};
    }
    // A folder whose move here is kept counts as met: its rows are on their way.
    if (readRow<int>(*database, "SELECT 1 FROM entries WHERE directory = ? LIMIT 1",
                     [](sqlite3_stmt*) { return 1; }, pending_->moves.storedPath(folder).path)) {
        return {}; // the common case: a folder the catalog has met at this path
    }
    // The file names have no index: one scan of the entries per batch of names.
    constexpr std::size_t kBatch = 500;
    std::set<std::string> folders;
    for (std::size_t first = 0; first < names.size(); first += kBatch) {
        const std::size_t count = std::min(kBatch, names.size() - first);
        std::string sql = "SELECT DISTINCT directory FROM entries WHERE directory <> ? AND filename IN (?";
        for (std::size_t i = 1; i < count; ++i) {
            sql += ", ?";
        }
        sql += ")";
        std::shared_lock lock(database->lock);
        const CatalogStatement statement = database->prepare(sql);
        if (!statement) {
            return {};
        }
        bindValue(statement.get(), 1, folder);
        for (std::size_t i = 0; i < count; ++i) {
            bindValue(statement.get(), static_cast<int>(i) + 2, names[first + i]);
        }
        while (sqlite3_step(statement.get()) == SQLITE_ROW) {
            folders.insert(columnText(statement.get(), 0));
        }
    }
    std::vector<RecordedFolder> recorded;
    for (const std::string& other : folders) {
        recorded.push_back({other, false,
                            readRows<FileTrace>(*database,
                                                "SELECT filename, file_size, file_modified_at FROM entries "
                                                "WHERE directory = ?",
                                                [](sqlite3_stmt* s) {
                                                    return FileTrace{columnText(s, 0), sqlite3_column_int64(s, 1),
                                                                     sqlite3_column_int64(s, 2)};
                                                },
                                                other)});
    }
    return recorded;
}

} // namespace lumivant
