// The repository's stored edits and previews of entries and project entries.
#include "catalog/CatalogRepository.h"

#include "catalog/BlobStore.h"
#include "catalog/CatalogManager.h"
#include "catalog/CatalogPendingValues.h"
#include "catalog/CatalogStatements.h"
#include "catalog/CatalogWriteAttempts.h"
#include "state/EditSettings.h"

namespace lumivant {

using namespace catalog_sql;

// Reads the stored row only: a write still kept in the queue is not seen here, so callers ask
// pendingEdit first. `sql` must select the blob id as its first column and take the id as its one
// parameter.
std::optional<EditSettings> CatalogRepository::loadEdit(const char* sql, const std::string& id) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return std::nullopt;
    }
    const auto blobId = readRow<std::optional<std::string>>(*database, sql, readOptionalText0, id);
    // Two levels of nothing: the outer one when no row has the id, the inner one when the row's
    // column is NULL. Both mean no edit.
    if (!blobId || !*blobId) {
        return std::nullopt;
    }
    // The lock is released: reading and parsing the file hold nobody up.
    const std::optional<std::string> text = manager_->editStore().readJson(**blobId);
    // An unreadable blob gives the same answer as no edit, so entryHasEdit, which looks only at
    // the column, can say true where loading gives nothing.
    if (!text) {
        return std::nullopt;
    }
    return parseEditSettings(*text);
}

// The outer optional tells whether a write is kept for this table and id; the inner one is what it
// leaves. An outer value holding nothing is a kept clear: the caller must answer "no edit" and not
// fall back to the row, which still names the old blob.
std::optional<std::optional<EditSettings>> CatalogRepository::pendingEdit(const char* table,
                                                                       const std::string& id) const {
    return pending_->edits.get(pendingEditKey(table, id));
}

bool CatalogRepository::saveEdit(const char* table, const std::string& id, const EditSettings& settings) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return false;
    }
    // Written before the lock; an unchanged edit finds its blob in place and writes nothing.
    const std::string blobId = manager_->editStore().writeJson(serializeEditSettings(settings));
    // Without a blob no row is touched, so the entry keeps the edit it had.
    if (blobId.empty()) {
        return false;
    }
    // The settings go along so that a kept write can be shown at once, without reading the blob
    // back.
    return submit({"edit", {table, id, blobId}}, &settings);
}

bool CatalogRepository::clearEdit(const char* table, const std::string& id) const {
    // Needs no check for a closed catalog: submit gives false then.
    return submit({"clear edit", {table, id}});
}

// Newest first. With a move from A to B kept, an edit saved since under B's id is found by the
// first lookup, one kept under A's id by the second, and otherwise the row still stored under A's
// id is read.
std::optional<EditSettings> CatalogRepository::loadEntryEdit(const std::string& entryId) const {
    if (const auto pending = pendingEdit("entries", entryId)) {
        return *pending;
    }
    // A kept move takes the row here: its old row, with what is kept for it, meanwhile.
    const std::string stored = pending_->moves.storedId(entryId);
    // Without a kept move both ids are equal, and the same key is not asked twice.
    if (const auto pending = stored != entryId ? pendingEdit("entries", stored) : std::nullopt) {
        return *pending;
    }
    return loadEdit("SELECT edit_blob_id FROM entries WHERE id = ?", stored);
}

bool CatalogRepository::saveEntryEdit(const std::string& entryId, const EditSettings& settings) const {
    // The new path's id is right even while a move is kept: the queue stores in order, so the move
    // has brought the row before this write runs.
    return saveEdit("entries", entryId, settings);
}

bool CatalogRepository::clearEntryEdit(const std::string& entryId) const { return clearEdit("entries", entryId); }

bool CatalogRepository::entryHasEdit(const std::string& entryId) const {
    if (const auto pending = pendingEdit("entries", entryId)) {
        return pending->has_value();
    }
    // hasEdit asks for a write kept under the stored id before reading its row, which completes
    // the order loadEntryEdit follows.
    return hasEdit("entries", pending_->moves.storedId(entryId));
}

bool CatalogRepository::projectEntryHasEdit(const std::string& projectEntryId) const {
    return hasEdit("project_entries", projectEntryId);
}

// A kept write decides first; the table's row otherwise. The table name is one of our two
// constants, never outside text.
bool CatalogRepository::hasEdit(const char* table, const std::string& id) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return false;
    }
    if (const auto pending = pendingEdit(table, id)) {
        return pending->has_value();
    }
    const std::string sql = std::string("SELECT 1 FROM ") + table + " WHERE id = ? AND edit_blob_id IS NOT NULL";
    // A missing row and a NULL column both give no row, hence false.
    return readRow<bool>(*database, sql, [](sqlite3_stmt*) { return true; }, id).has_value();
}

std::optional<EditSettings> CatalogRepository::loadProjectEntryEdit(const std::string& projectEntryId) const {
    if (const auto pending = pendingEdit("project_entries", projectEntryId)) {
        return *pending;
    }
    return loadEdit("SELECT edit_blob_id FROM project_entries WHERE id = ?", projectEntryId);
}

bool CatalogRepository::saveProjectEntryEdit(const std::string& projectEntryId, const EditSettings& settings) const {
    return saveEdit("project_entries", projectEntryId, settings);
}

bool CatalogRepository::clearProjectEntryEdit(const std::string& projectEntryId) const {
    return clearEdit("project_entries", projectEntryId);
}

bool CatalogRepository::setPreview(const char* table, const std::string& id, const cv::Mat& image, int slot,
                                   const PreviewOptions& options) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return false;
    }
    // Scaling, encoding and writing happen before the lock.
    const std::string blobId = storePreview(manager_->previewStore(), image, options);
    if (blobId.empty()) {
        return false;
    }
    // Slots 0, 1 and 7 all become "1". No value is handed over to be shown meanwhile: loadPreview
    // reads the table alone, so a kept preview appears only once stored.
    return submit({"preview", {table, id, slot == 2 ? "2" : "1", blobId}});
}

std::optional<cv::Mat> CatalogRepository::loadPreview(const char* table, const std::string& id, int slot) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return std::nullopt;
    }
    const auto blobId = readRow<std::optional<std::string>>(
        *database, "SELECT " + previewColumnName(slot) + " FROM " + table + " WHERE id = ?", readOptionalText0, id);
    if (!blobId || !*blobId) {
        return std::nullopt;
    }
    return manager_->previewStore().readPreview(**blobId);
}

bool CatalogRepository::setEntryPreview(const std::string& entryId, const cv::Mat& image, int slot,
                                        const PreviewOptions& options) const {
    return setPreview("entries", entryId, image, slot, options);
}

bool CatalogRepository::setProjectEntryPreview(const std::string& projectEntryId, const cv::Mat& image, int slot,
                                               const PreviewOptions& options) const {
    return setPreview("project_entries", projectEntryId, image, slot, options);
}

std::optional<cv::Mat> CatalogRepository::loadEntryPreview(const std::string& entryId, int slot) const {
    // While a move is kept the row still has its old id; asked by the new one, the image would
    // seem to have no preview until the move is stored.
    return loadPreview("entries", pending_->moves.storedId(entryId), slot);
}

std::optional<cv::Mat> CatalogRepository::loadProjectEntryPreview(const std::string& projectEntryId, int slot) const {
    // No translation here: a move changes which entry a project entry points to, never the project
    // entry's own id.
    return loadPreview("project_entries", projectEntryId, slot);
}

} // namespace lumivant
