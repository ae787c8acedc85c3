/*
 * Looks up catalog entries and turns changes to them into writes for a queue. Lookups read the
 * database directly and then lay the pending values over the row, so a change shows before it is
 * stored. Lookups by path first translate the path back through the kept moves, because the row
 * still sits under its old path until the move is stored. Changes go to submit as a named record
 * with text values. With a closed catalog, the lookups and changes here return empty or false
 * results.
 */
#include "catalog/CatalogRepository.h"

#include "app/Log.h"
#include "app/Paths.h"
#include "catalog/CatalogIds.h"
#include "catalog/CatalogManager.h"
#include "catalog/CatalogPendingValues.h"
#include "catalog/CatalogStatements.h"
#include "catalog/CatalogWriteAttempts.h"
#include "catalog/CatalogWriteQueue.h"
#include "catalog/ClosedCatalogNotice.h"
#include "catalog/KeptCatalogWrites.h"
#include "catalog/MovedFolders.h"
#include "state/EditSettingsDocument.h"

#include <atomic>
#include <filesystem>

namespace lumivant {

using namespace catalog_sql;

namespace {

// The indices follow the column order of the SELECT in getEntry; a column added or moved there
// must be changed here too.
CatalogEntry readEntry(sqlite3_stmt* statement) {
    CatalogEntry entry;
    entry.entryId = columnText(statement, 0);
    entry.path = columnText(statement, 1);
    entry.filename = columnText(statement, 2);
    entry.directory = columnText(statement, 3);
    entry.fileSize = sqlite3_column_int64(statement, 4);
    entry.fileModifiedAt = sqlite3_column_int64(statement, 5);
    entry.rating = sqlite3_column_int(statement, 6);
    entry.colorLabel = sqlite3_column_int(statement, 7);
    entry.flagged = sqlite3_column_int(statement, 8) != 0;
    entry.editBlobId = columnText(statement, 9);
    entry.preview1BlobId = columnText(statement, 10);
    entry.preview2BlobId = columnText(statement, 11);
    entry.createdAt = sqlite3_column_int64(statement, 12);
    entry.updatedAt = sqlite3_column_int64(statement, 13);
    return entry;
}

} // namespace

// The order of initialisation matters: keptFiles_ takes its folder from manager_, and the queue's
// callbacks copy unstored_ and keptFiles_. Those copies share ownership, so both objects live as
// long as the callbacks do. The last callback holds plain pointers instead, so the manager and
// this repository must outlive any use of it.
CatalogRepository::CatalogRepository(const std::string& catalogFolder)
    : manager_(std::make_unique<CatalogManager>(catalogFolder)), pending_(std::make_unique<PendingCatalogValues>()),
      unstored_(std::make_shared<rx::PublishSubject<std::size_t>>()),
      moved_(std::make_shared<rx::PublishSubject<std::string>>()),
      keptFiles_(std::make_shared<KeptWritesFiles>(manager_->catalogPath())),
      writes_(std::make_unique<CatalogWriteQueue>(
          kWritePatience,
          [unstored = unstored_](std::size_t dropped, std::size_t failed) {
              // Dropped and failed writes are announced as one number: 2 dropped and 1 failed give
              // 3.
              reportUnstoredChanges(dropped, failed, [unstored, count = dropped + failed] { unstored->onNext(count); });
          },
          [] { CatalogDatabase::waitForLocksOnThisThread(false); },
          [files = keptFiles_](const std::vector<StampedWrite>& writes) { return files->keep(writes); },
          [files = keptFiles_] { return files->stamp(); },
          // Asked only once the queue is made: another program's exit since this one opened.
          [this] {
              std::vector<CatalogWriteQueue::Write> writes;
              CatalogDatabase* database = manager_->database();
              // Checked before the kept writes are asked for, so a closed catalog takes none of
              // them up.
              if (database == nullptr) {
                  return writes;
              }
              for (KeptWriteToStore& kept : keptWritesToStore(keptFiles_, writes_.get())) {
                  // Braced initialisers are evaluated left to right: the description and the
                  // attempt are both made from the record before it is moved away. Reordering
                  // these fields would have them read an emptied record.
                  writes.push_back({describeWrite(kept.record),
                                    [database, attempt = attemptFor(kept.record)] { return attempt(*database); },
                                    std::move(kept.settled), std::move(kept.record), kept.made});
              }
              return writes;
          })) {
    // Runs last, when the queue and the files it relies on exist.
    storeKeptWrites();
}

CatalogRepository::~CatalogRepository() = default;

namespace {
// Null until instance() has finished building the repository, so a reader on another thread never
// gets one half made.
std::atomic<CatalogRepository*> madeRepository{nullptr};
} // namespace

CatalogRepository& CatalogRepository::instance() {
    static CatalogRepository repository(paths::catalogDir());
    madeRepository.store(&repository);
    return repository;
}

// Unlike instance(), this never opens the catalog, so a caller can find out whether a repository
// is in use without creating one.
CatalogRepository* CatalogRepository::madeInstance() { return madeRepository.load(); }

bool CatalogRepository::isOpen() const { return manager_->database() != nullptr; }

std::size_t CatalogRepository::pendingWrites() const { return writes_->pending(); }

bool CatalogRepository::waitForPendingWrites(std::chrono::milliseconds timeout) const {
    return writes_->waitUntilSettled(timeout);
}

bool CatalogRepository::waitForPendingWritesBy(std::chrono::steady_clock::time_point until) const {
    return writes_->waitUntilSettledBy(until);
}

void CatalogRepository::setWritePatience(std::chrono::milliseconds patience) const { writes_->setPatience(patience); }

std::string CatalogRepository::serializeEditSettings(const EditSettings& settings) {
    return writeEditSettingsDocument(settings);
}

std::optional<EditSettings> CatalogRepository::parseEditSettings(const std::string& text) {
    return tryReadEditSettingsDocument(text);
}

// The id returned is computed from the path and not read back from the database; it is empty when
// the catalog is closed or submit gives false.
std::string CatalogRepository::insertEntry(const std::string& path) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return {};
    }
    // Read before the lock: a slow volume must not hold up every other catalog user.
    const FileTrace facts = traceOf(path);
    const bool stored = submit({"traced entry", traceValues(path, facts)});
    return stored ? entryIdFor(path) : std::string();
}

std::optional<CatalogEntry> CatalogRepository::getEntry(const std::string& entryId) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return std::nullopt;
    }
    std::optional<CatalogEntry> entry =
        readRow<CatalogEntry>(*database,
                              "SELECT id, path, filename, directory, file_size, file_modified_at, rating, "
                              "color_label, flagged, edit_blob_id, preview1_blob_id, preview2_blob_id, created_at, "
                              "updated_at FROM entries WHERE id = ?",
                              readEntry, entryId);
    if (entry) {
        // A kept rating of 0 also replaces a stored 3, because the test is whether a value is
        // pending, not whether it is nonzero.
        entry->rating = pending_->ratings.get(entryId).value_or(entry->rating);
    }
    return entry;
}

// Finds the id by path, then reads the row by that id. With a kept move from /p/Trip to
// /p/Iceland, a request for /p/Iceland/a.jpg searches for /p/Trip/a.jpg and returns that row with
// the Iceland path and the id derived from it.
std::optional<CatalogEntry> CatalogRepository::findEntryByPath(const std::string& path) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return std::nullopt;
    }
    const auto idAt = [database](const std::string& at) {
        return readRow<std::string>(*database, "SELECT id FROM entries WHERE path = ?",
                                    [](sqlite3_stmt* s) { return columnText(s, 0); }, at);
    };
    PendingMoves::Stored stored = pending_->moves.storedPath(path);
    std::optional<std::string> id = idAt(stored.path);
    if (!id && stored.path != path) {
        // Resetting the stored path also skips the rewriting further down, since this row already
        // carries the requested path and its own id.
        stored.path = path; // nothing under the old path: the row met here is the one
        id = idAt(path);
    }
    if (!id || id->empty()) {
        return std::nullopt;
    }
    // The shared lock is released; the row is read under a lock of its own.
    std::optional<CatalogEntry> entry = getEntry(*id);
    // The row may have gone between the two reads; the result is then empty.
    if (entry && stored.path != path) {
        // A kept move takes the row here: it is given as it will be, at this path and under the id
        // it takes, so that what is written to it meanwhile follows the move.
        const std::filesystem::path split(path);
        entry->entryId = entryIdFor(path);
        entry->path = path;
        entry->filename = split.filename().string();
        entry->directory = split.parent_path().string();
        // getEntry has already applied a rating pending under the old id; one pending under the
        // new id takes precedence.
        entry->rating = pending_->ratings.get(entry->entryId).value_or(entry->rating);
        // Links the new id to the row's present one. The generation dates from storedPath, so the
        // note is discarded if a move settled in between and the old id may no longer hold.
        pending_->moves.noteId(stored.generation, entry->entryId, *id);
    }
    return entry;
}

// The search comes first so that an entry awaiting a kept move is found instead of being inserted
// again. Two callers that both find nothing still compute the same id, as it depends on the path
// alone.
std::string CatalogRepository::getOrCreateEntryId(const std::string& path) const {
    if (const std::optional<CatalogEntry> entry = findEntryByPath(path)) {
        return entry->entryId;
    }
    return insertEntry(path);
}

bool CatalogRepository::setRating(const std::string& entryId, int rating) const {
    CatalogDatabase* database = manager_->database();
    if (database == nullptr) {
        return false;
    }
    // Out-of-range ratings are clamped, not refused: 7 is kept as "5" and -2 as "0".
    return submit({"rating", {entryId, std::to_string(std::clamp(rating, 0, 5))}});
}

// The result has one rating per path, in the same order; a path without a row or pending rating
// gives 0. One lock and one prepared statement serve the whole list, which spares a browser page a
// query setup per image.
std::vector<std::int32_t> CatalogRepository::ratingsByPath(const std::vector<std::string>& paths) const {
    std::vector<std::int32_t> ratings(paths.size(), 0);
    CatalogDatabase* database = manager_->database();
    if (database == nullptr || paths.empty()) {
        return ratings;
    }
    std::shared_lock lock(database->lock);
    const CatalogStatement statement = database->prepare("SELECT rating FROM entries WHERE path = ?");
    if (!statement) {
        return ratings;
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        bindAll(statement.get(), pending_->moves.storedPath(paths[i]).path);
        if (sqlite3_step(statement.get()) == SQLITE_ROW) {
            ratings[i] = sqlite3_column_int(statement.get(), 0);
        }
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // next path needs this even when no row was found.
        sqlite3_reset(statement.get());
    }
    lock.unlock();
    // Skips hashing every path when no rating is pending.
    if (!pending_->ratings.empty()) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // A rating kept for the row at its old path, then one kept for it here, the later one.
            const std::string stored = pending_->moves.storedPath(paths[i]).path;
            if (stored != paths[i]) {
                // With 2 in the database, 3 pending under the old id and 5 under the new one, the
                // rating goes from 2 to 3 to 5; without the last it stays 3.
                ratings[i] = pending_->ratings.get(entryIdFor(stored)).value_or(ratings[i]);
            }
            ratings[i] = pending_->ratings.get(entryIdFor(paths[i])).value_or(ratings[i]);
        }
    }
    return ratings;
}

} // namespace lumivant
