// The repository's snapshots and projects.
#include "catalog/CatalogRepository.h"

#include "catalog/BlobStore.h"
#include "catalog/CatalogIds.h"
#include "catalog/CatalogManager.h"
#include "catalog/CatalogStatements.h"
#include "state/EditSettings.h"

namespace lumivant {

using namespace catalog_sql;

namespace {

constexpr const char* kSnapshotColumns = "SELECT id, entry_id, name, created_at FROM snapshots ";
constexpr const char* kProjectEntryColumns =
    "SELECT pe.id, e.id, e.path, e.filename, e.rating, e.color_label, e.flagged, e.updated_at "
    "FROM project_entries pe JOIN entries e ON e.id = pe.entry_id ";

SnapshotInfo readSnapshot(sqlite3_stmt* statement) {
    return {columnText(statement, 0), columnText(statement, 1), columnText(statement, 2),
            sqlite3_column_int64(statement, 3)};
}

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

ProjectSummary readProjectSummary(sqlite3_stmt* statement) {
    ProjectSummary project;
    project.id = columnText(statement, 0);
    project.name = columnText(statement, 1);
    project.description = columnText(statement, 2);
    project.updatedAt = sqlite3_column_int64(statement, 3);
    project.entryCount = sqlite3_column_int(statement, 4);
    return project;
}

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
    const std::string blobId = manager_->editStore().writeJson(serializeEditSettings(settings));
    if (blobId.empty()) {
        return {};
    }
    const std::string id = snapshotIdFor(entryId, name, localTimestampMillis());
    // A snapshot of the same name replaces the old one; an unknown entry breaks the foreign key.
    const bool done =
        runWrite(*database, "INSERT OR REPLACE INTO snapshots (id, entry_id, name, edit_blob_id) VALUES (?, ?, ?, ?)",
                 id, entryId, name, blobId);
    return done ? id : std::string();
}

bool CatalogRepository::deleteSnapshot(const std::string& snapshotId) const {
    CatalogDatabase* database = manager_->database();
    return database != nullptr && runWrite(*database, "DELETE FROM snapshots WHERE id = ?", snapshotId);
}

std::vector<SnapshotInfo> CatalogRepository::listSnapshots(const std::string& entryId) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return {};
    }
    return readRows<SnapshotInfo>(*database,
                                  std::string(kSnapshotColumns) + "WHERE entry_id = ? ORDER BY created_at DESC",
                                  readSnapshot, entryId);
}

std::optional<SnapshotInfo> CatalogRepository::getSnapshot(const std::string& snapshotId) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return std::nullopt;
    }
    return readRow<SnapshotInfo>(*database, std::string(kSnapshotColumns) + "WHERE id = ?", readSnapshot, snapshotId);
}

std::optional<EditSettings> CatalogRepository::loadSnapshotEdit(const std::string& snapshotId) const {
    return loadEdit("SELECT edit_blob_id FROM snapshots WHERE id = ?", snapshotId);
}

std::string CatalogRepository::createProject(const std::string& name) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return {};
    }
    const std::string id = projectIdFor(name, localTimestampMillis());
    return runWrite(*database, "INSERT INTO projects (id, name) VALUES (?, ?)", id, name) ? id : std::string();
}

bool CatalogRepository::deleteProject(const std::string& projectId) const {
    CatalogDatabase* database = manager_->database();
    // The foreign key's cascade deletes the project entries in the same statement.
    return database != nullptr && runWrite(*database, "DELETE FROM projects WHERE id = ?", projectId);
}

bool CatalogRepository::renameProject(const std::string& projectId, const std::string& name) const {
    CatalogDatabase* database = manager_->database();
    return database != nullptr && runWrite(*database, "UPDATE projects SET name = ? WHERE id = ?", name, projectId);
}

std::optional<ProjectInfo> CatalogRepository::getProject(const std::string& projectId) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return std::nullopt;
    }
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

std::vector<std::string> CatalogRepository::addEntriesToProject(const std::string& projectId,
                                                                const std::vector<std::string>& entryIds,
                                                                bool copyEdits) const {
    std::vector<std::string> added;
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return added;
    }
    std::unique_lock lock(database->lock);
    CatalogTransaction transaction(*database);
    for (std::int32_t position = 0; position < static_cast<std::int32_t>(entryIds.size()); ++position) {
        const std::string& entryId = entryIds[position];
        const std::string id = projectEntryIdFor(projectId, entryId, localTimestampMillis(), position);
        // An unknown project or entry breaks a foreign key: that entry is skipped.
        if (!stepToDone(*database, "INSERT INTO project_entries (id, project_id, entry_id) VALUES (?, ?, ?)", id,
                        projectId, entryId)) {
            continue;
        }
        added.push_back(id);
        if (copyEdits) {
            stepToDone(*database,
                       "UPDATE project_entries SET edit_blob_id = (SELECT edit_blob_id FROM entries WHERE id = ?) "
                       "WHERE id = ?",
                       entryId, id);
        }
    }
    transaction.commit();
    return added;
}

bool CatalogRepository::removeProjectEntries(const std::string& projectId,
                                             const std::vector<std::string>& projectEntryIds) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return false;
    }
    std::unique_lock lock(database->lock);
    CatalogTransaction transaction(*database);
    for (const std::string& id : projectEntryIds) {
        const CatalogStatement statement =
            database->prepare("DELETE FROM project_entries WHERE id = ? AND project_id = ?");
        if (!statement) {
            return false; // the transaction rolls back: none of this call's deletions remain
        }
        bindAll(statement.get(), id, projectId);
        sqlite3_step(statement.get()); // another project's or an unknown id deletes nothing
    }
    transaction.commit();
    return true;
}

std::vector<CatalogItem> CatalogRepository::listProjectEntries(const std::string& projectId) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return {};
    }
    return readRows<CatalogItem>(
        *database, std::string(kProjectEntryColumns) + "WHERE pe.project_id = ? ORDER BY pe.sort_order, pe.created_at",
        readProjectEntry, projectId);
}

std::optional<CatalogItem> CatalogRepository::getProjectEntry(const std::string& projectEntryId) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return std::nullopt;
    }
    return readRow<CatalogItem>(*database, std::string(kProjectEntryColumns) + "WHERE pe.id = ?", readProjectEntry,
                                projectEntryId);
}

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
