// The repository's snapshots and projects.
#include "catalog/CatalogRepository.h"

#include "catalog/BlobStore.h"
#include "catalog/CatalogIds.h"
#include "catalog/CatalogManager.h"
#include "catalog/CatalogPendingValues.h"
#include "catalog/CatalogStatements.h"
#include "catalog/CatalogWriteAttempts.h"
#include "state/EditSettings.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace lumivant {

using namespace catalog_sql;

namespace {

// Reads and writes the snapshots and projects of the catalog. Each write becomes a record, a kind
// and its text values, handed to submit, which queues it and answers whether it was stored or kept
// for later. Reads query the database directly and then lay over them what pending_ holds, so a
// kept snapshot, snapshot deletion or rating shows before its row changes; projects and their
// entries have no such layer and show as stored. The two free functions are single tries of the
// list writes, each one transaction under the database lock, and may run again when the database
// is busy.
constexpr const char* kSnapshotColumns = "SELECT id, entry_id, name, created_at FROM snapshots ";
constexpr const char* kProjectEntryColumns =
    "SELECT pe.id, e.id, e.path, e.filename, e.rating, e.color_label, e.flagged, e.updated_at "
    "FROM project_entries pe JOIN entries e ON e.id = pe.entry_id ";

// Fills the fields by position: the order of the columns in kSnapshotColumns, of the values here
// and of the fields of SnapshotInfo must change together.
SnapshotInfo readSnapshot(sqlite3_stmt* statement) {
    return {columnText(statement, 0), columnText(statement, 1), columnText(statement, 2),
            sqlite3_column_int64(statement, 3)};
}

// Reads by the column order of kProjectEntryColumns. Column 0 is the id of the place in the
// project and column 1 that of the entry itself. Rating, label and flag come from the entries row,
// so projects holding the same entry show the same ones.
CatalogItem readProjectEntry(sqlite3_stmt* statement) {
    CatalogItem item;
    item.projectEntryId = columnText(statement, 0);
    item.entryId = columnText(statement, 1);
    item.path = columnText(statement, 2);
    item.filename = columnText(statement, 3);
    item.rating = sqlite3_column_int(statement, 4);
    item.colorLabel = sqlite3_column_int(statement, 5);
    item.flagged = sqlite3_column_int(statement, 6) != 0;
    item.updatedAt = sqlite3_column_int64(statement, 7);
    return item;
}

// The column numbers follow the SELECT in listProjects, which leaves out cover, sort order and
// creation time; readProjectInfo numbers its columns differently, so the two cannot be exchanged.
ProjectSummary readProjectSummary(sqlite3_stmt* statement) {
    ProjectSummary project;
    project.id = columnText(statement, 0);
    project.name = columnText(statement, 1);
    project.description = columnText(statement, 2);
    project.updatedAt = sqlite3_column_int64(statement, 3);
    project.entryCount = sqlite3_column_int(statement, 4);
    return project;
}

// The column numbers follow the SELECT in getProject.
ProjectInfo readProjectInfo(sqlite3_stmt* statement) {
    ProjectInfo project;
    project.id = columnText(statement, 0);
    project.name = columnText(statement, 1);
    project.description = columnText(statement, 2);
    project.coverBlobId = columnText(statement, 3);
    project.sortOrder = sqlite3_column_int(statement, 4);
    project.createdAt = sqlite3_column_int64(statement, 5);
    project.updatedAt = sqlite3_column_int64(statement, 6);
    project.entryCount = sqlite3_column_int(statement, 7);
    return project;
}

} // namespace

std::string CatalogRepository::createSnapshot(const std::string& entryId, const std::string& name,
                                              const EditSettings& settings) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return {};
    }
    // The edit goes to the blob store first because the row refers to it by blob id; without that
    // id there is nothing to record.
    const std::string blobId = manager_->editStore().writeJson(serializeEditSettings(settings));
    if (blobId.empty()) {
        return {};
    }
    const std::string id = snapshotIdFor(entryId, name, localTimestampMillis());
    // Seconds, while the id above is made from milliseconds. This time is what a snapshot shows
    // while its write is pending; the statement that stores the row does not bind it.
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A snapshot of the same name replaces the old one; an unknown entry breaks the foreign key.
    const bool stored =
        submit({"snapshot", {id, entryId, name, blobId, std::to_string(now)}}, &settings);
    // True covers a write kept for later as well as one stored, and the id holds for both since it
    // was made before the write.
    return stored ? id : std::string();
}

// While the deletion is pending, submit marks the id as deleted in pending_, and the snapshot
// reads below then hide the row that is still stored.
bool CatalogRepository::deleteSnapshot(const std::string& snapshotId) const {
    return submit({"delete snapshot", {snapshotId}});
}

std::vector<SnapshotInfo> CatalogRepository::listSnapshots(const std::string& entryId) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return {};
    }
    std::vector<SnapshotInfo> snapshots =
        readRows<SnapshotInfo>(*database, std::string(kSnapshotColumns) + "WHERE entry_id = ? ORDER BY created_at DESC",
                               readSnapshot, entryId);
    if (pending_->snapshots.empty()) {
        return snapshots;
    }
    // Kept snapshots are the newest; kept deletions hide theirs.
    std::vector<SnapshotInfo> made;
    // Drops a stored row whenever its id is pending, not only for deletions: a new snapshot whose
    // row is in but not yet settled would otherwise be listed twice. With A and B stored, C
    // pending and a deletion of A pending, B stays here, C is gathered below and the result is C,
    // B.
    std::erase_if(snapshots, [&](const SnapshotInfo& stored) { return pending_->snapshots.get(stored.id).has_value(); });
    pending_->snapshots.forEach([&](const std::string&, const PendingSnapshot& snapshot) {
        // The pending values cover all entries, hence the check of the entry id. A pending
        // deletion carries no entry id and has done its work above.
        if (!snapshot.deleted && snapshot.info.entryId == entryId) {
            made.push_back(snapshot.info);
        }
    });
    // Newest first, as the query orders the stored ones. Times are whole seconds, so ties are
    // likely, and the stable sort leaves those in the order they were met.
    std::stable_sort(made.begin(), made.end(),
                     [](const SnapshotInfo& a, const SnapshotInfo& b) { return a.createdAt > b.createdAt; });
    made.insert(made.end(), snapshots.begin(), snapshots.end());
    return made;
}

std::optional<SnapshotInfo> CatalogRepository::getSnapshot(const std::string& snapshotId) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return std::nullopt;
    }
    // The pending value decides before the row is looked at, so a pending deletion answers none
    // even while the row exists.
    if (const std::optional<PendingSnapshot> pending = pending_->snapshots.get(snapshotId)) {
        return pending->deleted ? std::nullopt : std::optional<SnapshotInfo>(pending->info);
    }
    return readRow<SnapshotInfo>(*database, std::string(kSnapshotColumns) + "WHERE id = ?", readSnapshot, snapshotId);
}

std::optional<EditSettings> CatalogRepository::loadSnapshotEdit(const std::string& snapshotId) const {
    // A pending snapshot carries its settings in memory, so neither its row nor its blob is
    // needed; its row may not exist yet.
    if (const std::optional<PendingSnapshot> pending = pending_->snapshots.get(snapshotId)) {
        return pending->deleted ? std::nullopt : std::optional<EditSettings>(pending->edit);
    }
    return loadEdit("SELECT edit_blob_id FROM snapshots WHERE id = ?", snapshotId);
}

std::string CatalogRepository::createProject(const std::string& name) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return {};
    }
    // The id is fixed before the write, so a repeated try inserts the same project and not a
    // second one. Nothing is shown for a project meanwhile: a kept one appears in listProjects
    // only once it is stored.
    const std::string id = projectIdFor(name, localTimestampMillis());
    return submit({"project", {id, name}}) ? id : std::string();
}

bool CatalogRepository::deleteProject(const std::string& projectId) const {
    return submit({"delete project", {projectId}});
}

// Until a kept rename is stored, reads go on giving the old name.
bool CatalogRepository::renameProject(const std::string& projectId, const std::string& name) const {
    return submit({"rename project", {projectId, name}});
}

std::optional<ProjectInfo> CatalogRepository::getProject(const std::string& projectId) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return std::nullopt;
    }
    // The entries are counted in a subquery rather than a join, so a project without entries still
    // gives its row, with a count of 0.
    return readRow<ProjectInfo>(*database,
                                "SELECT p.id, p.name, p.description, p.cover_blob_id, p.sort_order, p.created_at, "
                                "p.updated_at, (SELECT COUNT(*) FROM project_entries WHERE project_id = p.id) as "
                                "entry_count FROM projects p WHERE p.id = ?",
                                readProjectInfo, projectId);
}

std::vector<ProjectSummary> CatalogRepository::listProjects() const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return {};
    }
    return readRows<ProjectSummary>(*database,
                                    "SELECT p.id, p.name, p.description, p.updated_at, (SELECT COUNT(*) FROM "
                                    "project_entries WHERE project_id = p.id) as entry_count FROM projects p ORDER BY "
                                    "p.sort_order, p.name",
                                    readProjectSummary);
}

WriteOutcome tryAddProjectEntries(CatalogDatabase& db, const std::string& projectId,
                                  const std::vector<std::string>& entryIds, const std::vector<std::string>& ids,
                                  bool copyEdits, std::vector<std::string>* added) {
    // Cleared on every try: a try that added two of three ids before the database turned busy
    // leaves those two in the list although their rows were rolled back. The next try must start
    // from none.
    if (added != nullptr) {
        added->clear();
    }
    // Declared before the transaction and so destroyed after it: on an early return the rollback
    // still happens under the lock.
    std::unique_lock lock(db.lock);
    CatalogTransaction transaction(db);
    if (!transaction.begun()) {
        return transaction.busy() ? WriteOutcome::busy : WriteOutcome::failed;
    }
    // entryIds and ids run in parallel, one new id for each entry; the shorter list sets the end.
    for (std::size_t i = 0; i < ids.size() && i < entryIds.size(); ++i) {
        // An unknown project or entry breaks a foreign key, an id already there its key: that entry
        // is skipped.
        const WriteOutcome inserted = tryStep(
            db, "INSERT INTO project_entries (id, project_id, entry_id) VALUES (?, ?, ?)", ids[i], projectId, entryIds[i]);
        if (inserted == WriteOutcome::busy) {
            return WriteOutcome::busy; // rolled back, tried again whole
        }
        if (inserted != WriteOutcome::done) {
            continue;
        }
        if (added != nullptr) {
            added->push_back(ids[i]);
        }
        // Copies the id of the blob, not its content, so both rows refer to the same stored edit
        // until one of them is given another.
        if (copyEdits) {
            tryStep(db,
                    "UPDATE project_entries SET edit_blob_id = (SELECT edit_blob_id FROM entries WHERE id = ?) "
                    "WHERE id = ?",
                    entryIds[i], ids[i]);
        }
    }
    transaction.commit();
    return WriteOutcome::done;
}

// The ids are those of project entries, not of catalog entries. All deletions share one
// transaction, so a busy database midway undoes the earlier ones and the whole list can be tried
// again. An empty list commits nothing and counts as done.
WriteOutcome tryRemoveProjectEntries(CatalogDatabase& db, const std::string& projectId,
                                     const std::vector<std::string>& projectEntryIds) {
    std::unique_lock lock(db.lock);
    CatalogTransaction transaction(db);
    if (!transaction.begun()) {
        return transaction.busy() ? WriteOutcome::busy : WriteOutcome::failed;
    }
    for (const std::string& id : projectEntryIds) {
        const CatalogStatement statement = db.prepare("DELETE FROM project_entries WHERE id = ? AND project_id = ?");
        if (!statement) { // every deletion of this call rolls back
            return outcomeOf(db.lastResult()) == WriteOutcome::busy ? WriteOutcome::busy : WriteOutcome::failed;
        }
        bindAll(statement.get(), id, projectId);
        // Another project's or an unknown id deletes nothing.
        if (outcomeOf(sqlite3_step(statement.get())) == WriteOutcome::busy) {
            return WriteOutcome::busy;
        }
    }
    transaction.commit();
    return WriteOutcome::done;
}

std::vector<std::string> CatalogRepository::addEntriesToProject(const std::string& projectId,
                                                                const std::vector<std::string>& entryIds,
                                                                bool copyEdits) const {
    if (manager_->database() == nullptr) {
        return {};
    }
    // The ids are made now, so a kept write stores the same ones its caller was given.
    std::vector<std::string> ids;
    // The layout must match what isKnownWrite checks and attemptFor unpacks: project id and copy
    // flag, then pairs of entry id and new id. Entries A and B with copied edits give P, 1, A, a,
    // B, b: six values, two fixed and two whole pairs.
    CatalogWriteRecord record{"add to project", {projectId, copyEdits ? "1" : "0"}};
    for (std::int32_t position = 0; position < static_cast<std::int32_t>(entryIds.size()); ++position) {
        // The position goes into the id beside the time, since several rounds of this loop can
        // fall within one millisecond.
        ids.push_back(projectEntryIdFor(projectId, entryIds[position], localTimestampMillis(), position));
        record.values.push_back(entryIds[position]);
        record.values.push_back(ids.back());
    }
    // Shared with the attempt, which may run after this method has returned if the write is kept;
    // a local list would be gone by then.
    auto added = std::make_shared<std::vector<std::string>>();
    bool kept = false;
    // The attempt is passed explicitly because the one submit would build from the record reports
    // no added ids. It captures copies, not the caller's references. The record still goes along,
    // for a write that outlasts this run.
    const bool stored = submit(std::move(record), nullptr, &kept, [=](CatalogDatabase& db) {
        return tryAddProjectEntries(db, projectId, entryIds, ids, copyEdits, added.get());
    });
    // An empty answer does not prove a failed write: a write that ran but skipped every entry
    // gives one too.
    if (!stored) {
        return {};
    }
    // Kept for later: every id is expected to be added. Run now: those it added.
    return kept ? ids : *added;
}

bool CatalogRepository::removeProjectEntries(const std::string& projectId,
                                             const std::vector<std::string>& projectEntryIds) const {
    // One fixed value, the project id, then one value for each project entry to remove.
    CatalogWriteRecord record{"remove from project", {projectId}};
    record.values.insert(record.values.end(), projectEntryIds.begin(), projectEntryIds.end());
    return submit(std::move(record));
}

std::vector<CatalogItem> CatalogRepository::listProjectEntries(const std::string& projectId) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return {};
    }
    std::vector<CatalogItem> items = readRows<CatalogItem>(
        *database, std::string(kProjectEntryColumns) + "WHERE pe.project_id = ? ORDER BY pe.sort_order, pe.created_at",
        readProjectEntry, projectId);
    // Pending ratings are kept by entry id, so an entry held twice in the project changes in both
    // places: stored as 2 with 4 pending, both show 4.
    if (!pending_->ratings.empty()) {
        for (CatalogItem& item : items) {
            item.rating = pending_->ratings.get(item.entryId).value_or(item.rating);
        }
    }
    return items;
}

std::optional<CatalogItem> CatalogRepository::getProjectEntry(const std::string& projectEntryId) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return std::nullopt;
    }
    std::optional<CatalogItem> item = readRow<CatalogItem>(
        *database, std::string(kProjectEntryColumns) + "WHERE pe.id = ?", readProjectEntry, projectEntryId);
    // An unknown id gives no item and so nothing to lay a rating over.
    if (item) {
        item->rating = pending_->ratings.get(item->entryId).value_or(item->rating);
    }
    return item;
}

// Counts stored rows only, so additions and removals still waiting are not reflected. A closed
// catalog also gives 0, which therefore does not prove the project empty.
int CatalogRepository::countProjectEntries(const std::string& projectId) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return 0;
    }
    // The id is bound, never pasted into the text.
    return readRow<int>(
               *database, "SELECT COUNT(*) FROM project_entries WHERE project_id = ?",
               [](sqlite3_stmt* s) { return sqlite3_column_int(s, 0); }, projectId)
        .value_or(0);
}

} // namespace lumivant
