// The repository's entries following their files renamed or moved on the disk.
#include "catalog/CatalogRepository.h"

#include "catalog/CatalogIds.h"
#include "catalog/CatalogManager.h"
#include "catalog/CatalogPendingValues.h"
#include "catalog/CatalogSchema.h"
#include "catalog/CatalogStatements.h"
#include "catalog/CatalogWriteAttempts.h"

#include <algorithm>
#include <filesystem>
#include <map>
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
        // What was met of the file at the new path is of the file there now; else the moved one's.
        "INSERT OR IGNORE INTO file_traces (entry_id, file_size, file_modified_at, device, inode) "
        "SELECT ?2, file_size, file_modified_at, device, inode FROM file_traces WHERE entry_id = ?1",
        "DELETE FROM entries WHERE id = ?1",
    };
    for (const char* step : steps) {
        if (outcome = tryStep(db, step, entry.id, target); outcome != WriteOutcome::done) return outcome;
    }
    return WriteOutcome::done;
}

// The traces the catalog keeps of the files directly in the folder: each as last met, else as its
// entry first recorded it, without a place. A catalog not yet given its trace table (another
// program held it when it was opened) has only the latter.
std::vector<FileTrace> recordedTraces(CatalogDatabase& database, const std::string& folder) {
    const auto read = [](sqlite3_stmt* s) {
        return FileTrace{columnText(s, 0), sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2),
                         static_cast<std::uint64_t>(sqlite3_column_int64(s, 3)),
                         static_cast<std::uint64_t>(sqlite3_column_int64(s, 4))};
    };
    std::vector<FileTrace> traces =
        readRows<FileTrace>(database,
                            "SELECT e.filename, COALESCE(t.file_size, e.file_size), "
                            "COALESCE(t.file_modified_at, e.file_modified_at), COALESCE(t.device, 0), "
                            "COALESCE(t.inode, 0) FROM entries e LEFT JOIN file_traces t ON t.entry_id = e.id "
                            "WHERE e.directory = ?",
                            read, folder);
    if (traces.empty()) {
        traces = readRows<FileTrace>(database,
                                     "SELECT filename, file_size, file_modified_at, 0, 0 FROM entries WHERE directory = ?",
                                     read, folder);
    }
    return traces;
}

} // namespace

WriteOutcome tryMovePath(CatalogDatabase& db, const std::string& from, const std::string& to) {
    std::unique_lock lock(db.lock);
    CatalogTransaction transaction(db);
    if (!transaction.begun()) {
        return transaction.busy() ? WriteOutcome::busy : WriteOutcome::failed;
    }
    if (const WriteOutcome outcome = tryStep(db, std::string(catalog_schema::kFileTraces));
        outcome != WriteOutcome::done) {
        return outcome;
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
        recorded.push_back({other, FolderPresence::there, recordedTraces(*database, other)});
    }
    return recorded;
}

void CatalogRepository::keepTracesCurrent(const std::vector<std::string>& paths) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr || paths.empty()) {
        return;
    }
    std::map<std::string, FileTrace> recorded; // by name, of the folders of the paths
    std::set<std::string> folders;
    for (const std::string& path : paths) {
        if (const std::string folder = std::filesystem::path(path).parent_path().string(); folders.insert(folder).second) {
            for (FileTrace& trace : recordedTraces(*database, folder)) {
                const std::string name = trace.name;
                recorded[(std::filesystem::path(folder) / name).string()] = std::move(trace);
            }
        }
    }
    for (const std::string& path : paths) {
        const auto found = recorded.find(path);
        if (found == recorded.end()) {
            continue; // no entry: nothing kept of it
        }
        const FileTrace now = traceOf(path);
        if (now.size == 0 && now.modifiedAt == 0) {
            continue; // cannot be read now: what was kept stays
        }
        if (now != found->second) {
            submit({"trace", traceValues(path, now)});
        }
    }
}

int CatalogRepository::countImagesWithWork(const std::string& folder) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return 0;
    }
    const std::string under = folder + "/";
    return readRow<int>(*database,
                        "SELECT COUNT(*) FROM entries e WHERE (e.directory = ?1 OR substr(e.directory, 1, length(?2)) = ?2) "
                        "AND (e.rating > 0 OR e.edit_blob_id IS NOT NULL OR "
                        "EXISTS (SELECT 1 FROM snapshots s WHERE s.entry_id = e.id))",
                        [](sqlite3_stmt* s) { return sqlite3_column_int(s, 0); }, folder, under)
        .value_or(0);
}

} // namespace lumivant
