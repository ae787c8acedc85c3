// The repository's entries following their files renamed or moved on the disk, and the work of a
// gone folder carried to a copy of it.
#include "catalog/CatalogRepository.h"

#include "catalog/CarriedWork.h"
#include "catalog/CatalogIds.h"
#include "catalog/CatalogManager.h"
#include "catalog/CatalogPendingValues.h"
#include "catalog/CatalogSchema.h"
#include "catalog/CatalogStatements.h"
#include "catalog/CatalogWriteAttempts.h"
#include "catalog/CatalogWriteQueue.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <utility>

namespace lumivant {

using namespace catalog_sql;

namespace {

// A move takes the rows from the old path; a carry copies them and leaves the old path's as they
// were, so that the gone folder, found again later, still has its work.
enum class Bring { move, copy };

// Whether the entry `e` holds the user's work: a rating, a colour label, an edit or a snapshot.
constexpr const char* kEntryHoldsWork =
    "(e.rating > 0 OR e.color_label > 0 OR e.edit_blob_id IS NOT NULL OR "
    "EXISTS (SELECT 1 FROM snapshots s WHERE s.entry_id = e.id))";

struct MovedEntry {
    std::string id;
    std::string path;
};

// Reads with the caller's exclusive lock held (the repository's readers take the shared one).
template <class Row, class Read, class... Values>
std::vector<Row> readHeld(CatalogDatabase& db, const std::string& sql, Read read, const Values&... values) {
    std::vector<Row> rows;
    const CatalogStatement statement = db.prepare(sql);
    if (!statement) return rows;
    bindAll(statement.get(), values...);
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        rows.push_back(read(statement.get()));
    }
    return rows;
}

std::optional<EntryWork> workOf(CatalogDatabase& db, const std::string& id) {
    std::vector<EntryWork> rows = readHeld<EntryWork>(
        db, "SELECT rating, color_label, flagged, edit_blob_id, preview1_blob_id, preview2_blob_id FROM entries WHERE id = ?",
        [](sqlite3_stmt* s) {
            return EntryWork{sqlite3_column_int(s, 0), sqlite3_column_int(s, 1), sqlite3_column_int(s, 2) != 0,
                             columnText(s, 3), columnText(s, 4), columnText(s, 5)};
        },
        id);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

// The blob id as stored: none is NULL.
std::optional<std::string> blobOrNull(const std::string& id) {
    return id.empty() ? std::nullopt : std::optional<std::string>(id);
}

struct SnapshotRow {
    std::string id;
    std::string name;
    std::string editBlob;
    std::string previewBlob;
    std::int64_t createdAt = 0;
};

// The entry's snapshots taken to the target, none replacing one of the target's (CarriedWork.h):
// moved with it, or copied beside the source's.
WriteOutcome bringSnapshots(CatalogDatabase& db, const std::string& source, const std::string& target, Bring bring) {
    const auto names = readHeld<std::string>(db, "SELECT name FROM snapshots WHERE entry_id = ?",
                                             [](sqlite3_stmt* s) { return columnText(s, 0); }, target);
    std::set<std::string> namesHere(names.begin(), names.end());
    const auto brought = readHeld<SnapshotRow>(
        db, "SELECT id, name, edit_blob_id, preview_blob_id, created_at FROM snapshots WHERE entry_id = ? ORDER BY created_at, id",
        [](sqlite3_stmt* s) {
            return SnapshotRow{columnText(s, 0), columnText(s, 1), columnText(s, 2), columnText(s, 3),
                               sqlite3_column_int64(s, 4)};
        },
        source);
    for (const SnapshotRow& snapshot : brought) {
        const std::string name = broughtSnapshotName(snapshot.name, namesHere);
        namesHere.insert(name);
        const WriteOutcome outcome =
            bring == Bring::move
                ? tryStep(db, "UPDATE snapshots SET entry_id = ?, name = ? WHERE id = ?", target, name, snapshot.id)
                : tryStep(db,
                          "INSERT INTO snapshots (id, entry_id, name, edit_blob_id, preview_blob_id, created_at) "
                          "VALUES (?, ?, ?, ?, ?, ?)",
                          snapshotIdFor(target, name, snapshot.id), target, name, snapshot.editBlob,
                          blobOrNull(snapshot.previewBlob), snapshot.createdAt);
        if (outcome != WriteOutcome::done) return outcome;
    }
    return WriteOutcome::done;
}

// One entry brought to its new path, inside the caller's transaction. A row already there (the
// browser met the file) keeps its own work and takes the rest (CarriedWork.h); else a new row
// takes the new path's id. Snapshots and tags come along; a move also takes the project entries
// and what was met of the file, and lets the old row go.
WriteOutcome bringEntry(CatalogDatabase& db, const MovedEntry& entry, const std::string& newPath, Bring bring) {
    const std::optional<EntryWork> brought = workOf(db, entry.id);
    if (!brought) return WriteOutcome::done;
    const std::vector<std::string> existing = readHeld<std::string>(
        db, "SELECT id FROM entries WHERE path = ?", [](sqlite3_stmt* s) { return columnText(s, 0); }, newPath);
    const std::filesystem::path split(newPath);
    std::string target;
    WriteOutcome outcome = WriteOutcome::done;
    if (!existing.empty()) {
        target = existing.front();
        if (target == entry.id) return WriteOutcome::done;
        const std::optional<EntryWork> here = workOf(db, target);
        const EntryWork kept = mergeBroughtWork(here.value_or(EntryWork{}), *brought);
        outcome = tryStep(db,
                          "UPDATE entries SET rating = ?, color_label = ?, flagged = ?, edit_blob_id = ?, "
                          "preview1_blob_id = ?, preview2_blob_id = ? WHERE id = ?",
                          static_cast<std::int32_t>(kept.rating), static_cast<std::int32_t>(kept.colorLabel),
                          static_cast<std::int32_t>(kept.flagged ? 1 : 0), blobOrNull(kept.editBlob),
                          blobOrNull(kept.preview1Blob), blobOrNull(kept.preview2Blob), target);
    } else {
        target = entryIdFor(newPath);
        outcome = tryStep(db,
                          "INSERT INTO entries (id, path, filename, directory, file_size, file_modified_at, rating, "
                          "color_label, flagged, edit_blob_id, preview1_blob_id, preview2_blob_id, created_at) "
                          "SELECT ?, ?, ?, ?, file_size, file_modified_at, rating, color_label, flagged, edit_blob_id, "
                          "preview1_blob_id, preview2_blob_id, created_at FROM entries WHERE id = ?",
                          target, newPath, split.filename().string(), split.parent_path().string(), entry.id);
    }
    if (outcome != WriteOutcome::done) return outcome;
    if (outcome = bringSnapshots(db, entry.id, target, bring); outcome != WriteOutcome::done) return outcome;
    if (outcome = tryStep(db, "INSERT OR IGNORE INTO entry_tags (entry_id, tag_id) SELECT ?2, tag_id FROM entry_tags "
                              "WHERE entry_id = ?1",
                          entry.id, target);
        outcome != WriteOutcome::done || bring == Bring::copy) {
        // A copy's files are met on their own: the traces of the gone files stay theirs.
        return outcome;
    }
    const char* const steps[] = {
        "UPDATE project_entries SET entry_id = ?2 WHERE entry_id = ?1",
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

// The folder's place as last listed; unknown when never listed (or before places were kept).
FolderPlace recordedPlace(CatalogDatabase& database, const std::string& folder) {
    return readRow<FolderPlace>(database, "SELECT device, inode FROM folder_traces WHERE directory = ?",
                                [](sqlite3_stmt* s) {
                                    return FolderPlace{static_cast<std::uint64_t>(sqlite3_column_int64(s, 0)),
                                                       static_cast<std::uint64_t>(sqlite3_column_int64(s, 1))};
                                },
                                folder)
        .value_or(FolderPlace{});
}

WriteOutcome tryBringPath(CatalogDatabase& db, const std::string& from, const std::string& to, Bring bring) {
    std::unique_lock lock(db.lock);
    CatalogTransaction transaction(db);
    if (!transaction.begun()) {
        return transaction.busy() ? WriteOutcome::busy : WriteOutcome::failed;
    }
    for (const std::string_view table : {catalog_schema::kFileTraces, catalog_schema::kFolderTraces}) {
        if (const WriteOutcome outcome = tryStep(db, std::string(table)); outcome != WriteOutcome::done) {
            return outcome;
        }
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
        if (const WriteOutcome outcome = bringEntry(db, entry, newPath, bring); outcome != WriteOutcome::done) {
            return outcome; // rolled back; a busy database tries the whole move again
        }
    }
    // The places of a moved folder and those below it are theirs at the new paths.
    if (bring == Bring::move) {
        if (const WriteOutcome outcome =
                tryStep(db,
                        "UPDATE OR REPLACE folder_traces SET directory = ?2 || substr(directory, length(?1) + 1) "
                        "WHERE directory = ?1 OR substr(directory, 1, length(?1) + 1) = ?1 || '/'",
                        from, to);
            outcome != WriteOutcome::done) {
            return outcome;
        }
    }
    transaction.commit();
    return WriteOutcome::done;
}

} // namespace

WriteOutcome tryMovePath(CatalogDatabase& db, const std::string& from, const std::string& to) {
    return tryBringPath(db, from, to, Bring::move);
}

WriteOutcome tryCarryPath(CatalogDatabase& db, const std::string& from, const std::string& to) {
    return tryBringPath(db, from, to, Bring::copy);
}

bool CatalogRepository::movePath(const std::string& from, const std::string& to) const {
    if (from.empty() || to.empty() || from == to) return true;
    return submit({"move", {from, to}});
}

bool CatalogRepository::carryWork(const std::string& from, const std::string& to) const {
    if (from.empty() || to.empty() || from == to) return true;
    return submit({"carry", {from, to}});
}

std::vector<RecordedFolder> CatalogRepository::foldersRecordingNames(
    const std::string& folder, const std::vector<std::string>& names,
    const std::function<FolderPresence(const std::string&)>& presence) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr || names.empty()) {
        return {};
    }
    // A folder that holds work of its own is the user's here: it is not taken for another, nor asked
    // about. A listing records every file it lists, so having rows tells nothing: a folder asked
    // about and left unanswered is asked again at its next visit. A folder whose move here is kept
    // counts as met: its rows are on their way.
    const std::string stored = pending_->moves.storedPath(folder).path;
    if (stored != folder ||
        readRow<int>(*database,
                     std::string("SELECT 1 FROM entries e WHERE e.directory = ? AND ") + kEntryHoldsWork + " LIMIT 1",
                     [](sqlite3_stmt*) { return 1; }, folder)) {
        return {};
    }
    // Through the index of file names: the folders only, no row read.
    std::set<std::string, std::less<>> folders; // looked up by the row's text: a name is in many folders
    {
        std::shared_lock lock(database->lock);
        const CatalogStatement statement =
            database->prepare("SELECT directory FROM entries WHERE filename = ?");
        if (!statement) {
            return {};
        }
        for (const std::string& name : names) {
            sqlite3_reset(statement.get());
            bindValue(statement.get(), 1, name);
            while (sqlite3_step(statement.get()) == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
                const std::string_view directory(text != nullptr ? text : "",
                                                 static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 0)));
                if (!folders.contains(directory)) folders.emplace(directory);
            }
        }
    }
    if (const auto self = folders.find(folder); self != folders.end()) folders.erase(self);
    // A folder still there is never taken for another: its traces are not read.
    std::vector<RecordedFolder> recorded;
    for (const std::string& other : folders) {
        if (const FolderPresence where = presence(other); where != FolderPresence::there) {
            recorded.push_back({other, where, recordedTraces(*database, other), recordedPlace(*database, other)});
        }
    }
    return recorded;
}

std::vector<FileTrace> CatalogRepository::tracesRecordedIn(const std::string& folder) const {
    CatalogDatabase* database = manager_->database();
    return database != nullptr ? recordedTraces(*database, folder) : std::vector<FileTrace>{};
}

void CatalogRepository::keepTracesCurrent(const std::vector<std::string>& paths) const {
    recordTraces(paths, false);
}

void CatalogRepository::recordListedFiles(const std::vector<std::string>& paths) const { recordTraces(paths, true); }

void CatalogRepository::recordTraces(const std::vector<std::string>& paths, bool everyFile) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr || paths.empty()) {
        return;
    }
    // What a listing records of its files is the catalog's own bookkeeping, not the user's work:
    // tried once, after the writes waiting (none), never kept while another program holds the
    // catalog nor reported as a change not stored. A later listing records it again.
    const auto store = [&](CatalogWriteRecord record) {
        if (!everyFile) {
            submit(std::move(record));
        } else if (writes_->pending() == 0) {
            attemptFor(record)(*database);
        }
    };
    std::map<std::string, FileTrace> recorded; // by name, of the folders of the paths
    std::set<std::string> folders;
    for (const std::string& path : paths) {
        if (const std::string folder = std::filesystem::path(path).parent_path().string(); folders.insert(folder).second) {
            // A move of the folder here that is kept brings what was recorded at the old path.
            const std::string stored = pending_->moves.storedPath(folder).path;
            for (FileTrace& trace : recordedTraces(*database, stored)) {
                const std::string name = trace.name;
                recorded[(std::filesystem::path(folder) / name).string()] = std::move(trace);
            }
            // A listed folder's own place, which a rename keeps whatever becomes of its files.
            if (const FolderPlace place = everyFile ? placeOf(folder) : FolderPlace{};
                place.known() && place != recordedPlace(*database, stored)) {
                store({"folder trace", {folder, std::to_string(static_cast<std::int64_t>(place.device)),
                                        std::to_string(static_cast<std::int64_t>(place.inode))}});
            }
        }
    }
    // One write for the lot: a first listing of a card records every file in one transaction.
    std::vector<std::string> values;
    for (const std::string& path : paths) {
        const FileTrace now = traceOf(path);
        if (now.size == 0 && now.modifiedAt == 0) {
            continue; // cannot be read now: what was kept stays
        }
        const auto found = recorded.find(path);
        if (found == recorded.end() ? everyFile : now != found->second) {
            const std::vector<std::string> trace = traceValues(path, now);
            values.insert(values.end(), trace.begin(), trace.end());
        }
    }
    if (!values.empty()) {
        store({"traces", std::move(values)});
    }
}

int CatalogRepository::countImagesWithWork(const std::string& folder) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return 0;
    }
    const std::string under = folder + "/";
    return readRow<int>(*database,
                        std::string("SELECT COUNT(*) FROM entries e WHERE (e.directory = ?1 OR "
                                    "substr(e.directory, 1, length(?2)) = ?2) AND ") +
                            kEntryHoldsWork,
                        [](sqlite3_stmt* s) { return sqlite3_column_int(s, 0); }, folder, under)
        .value_or(0);
}

} // namespace lumivant
