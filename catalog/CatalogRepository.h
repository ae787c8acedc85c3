#pragma once
// The application's catalog of images: entries (one per image path met), their ratings, stored
// edits and previews, snapshots of an entry's edit, and projects whose entries carry an edit and
// previews of their own.
//
// Every operation may be called from any thread. Statements run under the database's
// reader-writer lock (shared to read, exclusive to write); blob files are written before the lock
// is taken and read after it is released. Operations never throw for database errors: a closed
// catalog, a statement that does not prepare or a blob that cannot be written or read gives the
// failure result ("", false, nothing, an empty list, 0). File-system failures of the blob stores
// other than absence are thrown.
//
// No caller waits for the database longer than its short busy timeout. Every write goes through
// one ordered queue (CatalogWriteQueue.h): while another program holds the database's write lock a
// write is kept, reported as done, and stored with every later write, in order, once the lock is
// free; reads meanwhile show the kept ratings, edits and snapshots, and the rows a kept move takes
// to a new path at that path. What the database still refuses after a while (writePatience) is
// dropped and told to the user once. What it has not taken when
// the program leaves is kept in a file beside the catalog (KeptCatalogWrites.h) and stored when the
// catalog is opened next, before anything reads it.
//
//   CatalogRepository& catalog = CatalogRepository::instance();
//   const std::string id = catalog.getOrCreateEntryId("/photos/a.jpg");
//   catalog.setRating(id, 4);
//   catalog.saveEntryEdit(id, edit);
#include "app/Subject.h"
#include "catalog/CatalogRows.h"
#include "catalog/MovedFolders.h"
#include "catalog/PreviewOptions.h"

#include <opencv2/core/mat.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct EditSettings;

namespace lumivant {

class CatalogManager;
class CatalogDatabase;
class CatalogWriteQueue;
class KeptWritesFiles;
struct CatalogWriteRecord;
struct PendingCatalogValues;
enum class WriteOutcome;

class CatalogRepository {
public:
    // The catalog in `catalogFolder` (created when missing); closed when it cannot be opened.
    explicit CatalogRepository(const std::string& catalogFolder);
    ~CatalogRepository();
    CatalogRepository(const CatalogRepository&) = delete;
    CatalogRepository& operator=(const CatalogRepository&) = delete;

    // The application-wide catalog in paths::catalogDir(), made on first use.
    static CatalogRepository& instance();
    // The application-wide catalog when instance() has made it; nullptr before (it opens nothing).
    static CatalogRepository* madeInstance();

    bool isOpen() const;
    const CatalogManager& manager() const { return *manager_; }

    // Writes kept while the database was busy and not yet stored or dropped.
    std::size_t pendingWrites() const;
    // Waits until every kept write is stored or dropped (and the drop told); false on timeout.
    bool waitForPendingWrites(std::chrono::milliseconds timeout) const;
    // The same until `until`, and false as soon as it is known that they cannot all be stored by
    // then (another program holds the database past the next try).
    bool waitForPendingWritesBy(std::chrono::steady_clock::time_point until) const;
    // The program leaves: the writes still kept are kept in the catalog folder for the next start
    // (their retries end). Gives their number; 0 when none was kept, or when they could not be
    // (then the catalog's closing tries them once more).
    std::size_t keepPendingWritesForNextStart() const;
    // After a keep that could not be written: each write still kept tried once more, in order,
    // while the database takes it, and the rest kept for the next start. Gives how many are still
    // neither stored nor kept.
    std::size_t storeOrKeepPendingWritesAgain() const;
    // Why the writes could not be kept for the next start (the system's reason); empty once a keep
    // succeeded. And the folder they are kept in.
    std::string keptWritesRefusal() const;
    const std::string& keptWritesFolder() const;
    // How long kept writes are tried before they are dropped.
    static constexpr std::chrono::milliseconds kWritePatience{std::chrono::minutes(2)};
    void setWritePatience(std::chrono::milliseconds patience) const;
    // The number of kept changes just dropped, told on the GUI thread after the user was (at once
    // without an application object): what was shown of them is to be read again.
    rx::PublishSubject<std::size_t>& unstoredSubject() const { return *unstored_; }
    // A move of what the catalog keeps under a path (movePath, or one kept at the last exit)
    // settled, told on the GUI thread (at once without an application object) with the new path:
    // a move kept while another program held the catalog is stored long after the caller went on,
    // so what is shown under the new path is to be read again.
    rx::PublishSubject<std::string>& movedSubject() const { return *moved_; }

    // The edit blob's text: the record under the root member "edit_settings".
    static std::string serializeEditSettings(const EditSettings& settings);
    // Nothing when the text is not such a document.
    static std::optional<EditSettings> parseEditSettings(const std::string& text);

    // Entries. The path is kept exactly as given: "/p/a.jpg" and "/p/./a.jpg" are two entries.
    // A new entry records the file's size and last write time (0 and 0 when it cannot be read),
    // and beside it the file's trace (MovedFolders.h).
    std::string insertEntry(const std::string& path) const; // the id, also of an existing entry
    std::optional<CatalogEntry> getEntry(const std::string& entryId) const;
    // While a move to the path is kept: the row it takes there, as it will be (path, id).
    std::optional<CatalogEntry> findEntryByPath(const std::string& path) const;
    std::string getOrCreateEntryId(const std::string& path) const;
    // A file or folder renamed or moved on the disk: the entry at `from`, and every entry under it
    // when it is a folder, takes the path it has now under `to` (and that path's id), with its
    // edit, previews, rating, snapshots and project entries. An entry made at the new path
    // meanwhile keeps its own work and takes the rest (CarriedWork.h). False only when it failed
    // at once.
    bool movePath(const std::string& from, const std::string& to) const;
    // The work kept under a gone folder `from` copied to the folder `to` that holds copies of its
    // files, on the user's answer: the entries under `to` take it as a move's would (their own
    // work stays, CarriedWork.h) with the snapshots and tags, while everything under `from`
    // stays, so that the gone folder found again later still has its work. Shown once stored.
    bool carryWork(const std::string& from, const std::string& to) const;
    // Where the files of a folder the catalog has not met were recorded before, to find it again
    // after it was renamed or moved unwatched (MovedFolders.h): each other folder holding an entry
    // of one of the names (found through the index of file names) that `presence` tells is not
    // there, with that presence and the traces kept of every entry directly in it. A folder that
    // is there costs a look at the disk and no read of its traces. Nothing when the catalog holds
    // an entry in `folder`: one indexed read.
    std::vector<RecordedFolder>
    foldersRecordingNames(const std::string& folder, const std::vector<std::string>& names,
                          const std::function<FolderPresence(const std::string&)>& presence) const;
    // The traces kept of the files directly in the folder.
    std::vector<FileTrace> tracesRecordedIn(const std::string& folder) const;
    // Each path's entry whose file is not as the catalog last met it (size, time, or place on the
    // disk) is told what the file is now, in one write, so that a later rename of its folder still
    // finds it: a file rewritten or replaced by another program. Paths without an entry, and files
    // that cannot be read, change nothing. Reads the disk: called off the GUI thread.
    void keepTracesCurrent(const std::vector<std::string>& paths) const;
    // The same for the files of a folder listed, and every one of them without an entry gets one
    // with its trace, and the folder its place: a folder renamed later is known by all its files,
    // also when those the user worked on were saved anew by another program. Tried once and never
    // kept: while the catalog is busy nothing is recorded, and nothing is told.
    void recordListedFiles(const std::vector<std::string>& paths) const;
    // The number of images in the folder or below it that hold a rating, a colour label, an edit
    // or a snapshot: the work of a gone folder to carry, or the work of its copy's own that a
    // carry keeps.
    int countImagesWithWork(const std::string& folder) const;
    // Clamped to 0..5; an unknown id changes nothing and gives true.
    bool setRating(const std::string& entryId, int rating) const;
    // The rating of each path's entry, in the order given: 0 for a path without an entry and for
    // every path of a closed catalog. One statement and one hold of the shared lock for the list.
    std::vector<std::int32_t> ratingsByPath(const std::vector<std::string>& paths) const;

    // Edits of entries and of project entries.
    std::optional<EditSettings> loadEntryEdit(const std::string& entryId) const;
    bool saveEntryEdit(const std::string& entryId, const EditSettings& settings) const;
    bool clearEntryEdit(const std::string& entryId) const; // the blob file stays
    bool entryHasEdit(const std::string& entryId) const;
    std::optional<EditSettings> loadProjectEntryEdit(const std::string& projectEntryId) const;
    bool saveProjectEntryEdit(const std::string& projectEntryId, const EditSettings& settings) const;
    bool clearProjectEntryEdit(const std::string& projectEntryId) const;
    bool projectEntryHasEdit(const std::string& projectEntryId) const;

    // Previews; slot 2 is its own column, every other slot is slot 1.
    bool setEntryPreview(const std::string& entryId, const cv::Mat& image, int slot,
                         const PreviewOptions& options = {}) const;
    bool setProjectEntryPreview(const std::string& projectEntryId, const cv::Mat& image, int slot,
                                const PreviewOptions& options = {}) const;
    std::optional<cv::Mat> loadEntryPreview(const std::string& entryId, int slot) const;
    std::optional<cv::Mat> loadProjectEntryPreview(const std::string& projectEntryId, int slot) const;

    // Snapshots: named copies of an entry's edit, unique by name per entry (a second one of the
    // same name replaces the first and takes a new id). Listed newest first.
    std::string createSnapshot(const std::string& entryId, const std::string& name, const EditSettings& settings) const;
    bool deleteSnapshot(const std::string& snapshotId) const;
    std::vector<SnapshotInfo> listSnapshots(const std::string& entryId) const;
    std::optional<SnapshotInfo> getSnapshot(const std::string& snapshotId) const;
    std::optional<EditSettings> loadSnapshotEdit(const std::string& snapshotId) const;

    // Projects. Names need not be unique; deleting a project deletes its project entries.
    std::string createProject(const std::string& name) const;
    bool deleteProject(const std::string& projectId) const;
    bool renameProject(const std::string& projectId, const std::string& name) const;
    std::optional<ProjectInfo> getProject(const std::string& projectId) const;
    // By sort order, then name in byte order ("Alpha" before "alpha").
    std::vector<ProjectSummary> listProjects() const;
    // One new project entry per listed entry, in one transaction; ids that are not entries are
    // skipped. With `copyEdits` each starts with its entry's current edit. The new ids.
    std::vector<std::string> addEntriesToProject(const std::string& projectId, const std::vector<std::string>& entryIds,
                                                 bool copyEdits) const;
    // All or nothing; ids of other projects and unknown ids delete nothing.
    bool removeProjectEntries(const std::string& projectId, const std::vector<std::string>& projectEntryIds) const;
    std::vector<CatalogItem> listProjectEntries(const std::string& projectId) const;
    std::optional<CatalogItem> getProjectEntry(const std::string& projectEntryId) const;
    int countProjectEntries(const std::string& projectId) const;

private:
    // keepTracesCurrent, and with `everyFile` recordListedFiles.
    void recordTraces(const std::vector<std::string>& paths, bool everyFile) const;
    // Submits the write of the record to the queue (run at once, or kept while the database is
    // busy), what it stores shown meanwhile (an edit or snapshot's own `edit`, else read from its
    // blob); false only when it failed at once or the catalog is closed. `kept` tells whether it
    // waits in the queue; `attempt` replaces the record's own try (the same statements) where the
    // caller wants more of it. `settled` runs once it is stored, failed or dropped. `made`: when a
    // write kept at an earlier exit was made (a new write's is taken if it is kept).
    bool submit(CatalogWriteRecord record, const EditSettings* edit = nullptr, bool* kept = nullptr,
                std::function<WriteOutcome(CatalogDatabase&)> attempt = {}, std::function<void()> settled = {},
                std::optional<std::uint64_t> made = {}) const;
    // The writes kept in the catalog folder when programs last left, submitted in the order they
    // were made, whichever file holds them (each file removed once its writes are stored); a
    // damaged file set aside and the user told, one not the user's own set aside with a line.
    void storeKeptWrites() const;
    std::optional<EditSettings> loadEdit(const char* sql, const std::string& id) const;
    bool saveEdit(const char* table, const std::string& id, const EditSettings& settings) const;
    bool clearEdit(const char* table, const std::string& id) const;
    bool hasEdit(const char* table, const std::string& id) const;
    std::optional<std::optional<EditSettings>> pendingEdit(const char* table, const std::string& id) const;
    bool setPreview(const char* table, const std::string& id, const cv::Mat& image, int slot,
                    const PreviewOptions& options) const;
    std::optional<cv::Mat> loadPreview(const char* table, const std::string& id, int slot) const;

    // Destroyed in reverse: the queue's last tries still find the values and the database.
    std::unique_ptr<CatalogManager> manager_;
    std::unique_ptr<PendingCatalogValues> pending_;
    std::shared_ptr<rx::PublishSubject<std::size_t>> unstored_; // shared with reports still on their way
    std::shared_ptr<rx::PublishSubject<std::string>> moved_;    // the same
    std::shared_ptr<KeptWritesFiles> keptFiles_;                // shared with the settling of stored files
    std::unique_ptr<CatalogWriteQueue> writes_;
};

} // namespace lumivant
