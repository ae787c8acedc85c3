#pragma once
// The browser's model of the current folder or project: which items the browser shows
// (absolute file paths in folder mode, project entry ids in project mode), the user's selection
// among them, counters over the listed files, the machine's volumes and the browser's sort modes,
// and four subjects through which the command handlers tell the views what changed.
//
// The model reads the working UIState but never subscribes to it: its users make it list again.
// reload() does so at once, for callers that read the lists right after; reloadInBackground()
// lists on a thread of the model's own and applies the result on the GUI thread, then emits
// `reloaded`. Listing reads each file's size, kind and rating once; the statistics are counted
// from those values, so updateStatistics() does no file or catalog work. GUI thread only, except
// instance().
//
//   BrowserModel& model = BrowserModel::instance();
//   model.reload();
//   for (const std::string& item : model.visibleItems()) { ... }
#include "app/BackgroundWork.h"
#include "app/Subject.h"
#include "catalog/BrowserListing.h"
#include "catalog/BrowserStatistics.h"
#include "catalog/FsUtil.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QFileSystemWatcher;
class QObject;

namespace lumivant {

class CatalogRepository;
class Settings;
class UIStateStore;

// What the user is told when a folder renamed or moved unwatched is known again by its files: by
// name when it stayed in its parent, else by path.
std::string recordedFolderNotice(const std::string& from, const std::string& to);
// What the user is told when the folder last shown is gone at the start and `shown`, the nearest
// folder above it, is shown instead.
std::string goneFolderNotice(const std::string& gone, const std::string& shown);
// What the user is told when the images of `folder` match more than one gone folder the catalog
// recorded, so that none of their work is carried to it.
std::string ambiguousFolderNotice(const std::string& folder);

class BrowserModel {
public:
    // The application's model over Settings::instance(), UIStateStore::instance() and
    // CatalogRepository::instance(), built on first use.
    static BrowserModel& instance();
    // The application's model once instance() has built it, else null: for checks that must not
    // build it (building lists the current folder); a model not built yet has nothing selected.
    static const BrowserModel* built();

    // Takes the volumes; on a first start (the settings file was not loaded) with no favourites,
    // seeds the favourites with Desktop, Pictures, Documents, Home and Downloads and makes
    // Pictures the current folder; a current folder gone since the last run (moved, renamed,
    // deleted, its disk away) gives way to the nearest folder above it, and the user is told;
    // fills an empty folder-list mode and sort mode; lists once. Publishes nothing. Built on the
    // GUI thread. The volumes are the machine's unless given.
    BrowserModel(Settings& settings, UIStateStore& store, const CatalogRepository& catalog);
    BrowserModel(Settings& settings, UIStateStore& store, const CatalogRepository& catalog,
                 std::vector<fsutil::Volume> volumes);
    ~BrowserModel(); // waits for a listing still running
    BrowserModel(const BrowserModel&) = delete;
    BrowserModel& operator=(const BrowserModel&) = delete;

    const std::vector<std::string>& allFiles() const { return allFiles_; }
    const std::vector<std::string>& visibleItems() const { return visibleItems_; }
    const std::vector<std::string>& selectedItems() const { return selectedItems_; }
    const BrowserStatistics& statistics() const { return statistics_; }
    // (key, display name) of the six sort modes, in the order of the sort controls.
    const std::vector<std::pair<std::string, std::string>>& sortModeNames() const { return sortModeNames_; }
    const std::vector<fsutil::Volume>& volumes() const { return volumes_; }
    const std::set<std::string>& volumeRoots() const { return volumeRoots_; }
    // The image the variants view shows; written by the command that opens it.
    const std::string& variantsImagePath() const { return variantsImagePath_; }
    void setVariantsImagePath(const std::string& path) { variantsImagePath_ = path; }
    // Whether the last applied listing was of a project (items are project entry ids).
    bool isProjectMode() const { return mode_ == BrowserMode::project; }

    // An item's stored edits changed (the item as visibleItems holds it).
    rx::PublishSubject<std::string>& itemChanged() { return itemChanged_; }
    // An image's rating changed (its path).
    rx::PublishSubject<std::string>& ratingChanged() { return ratingChanged_; }
    // The counts over the listed files changed with a listing, or a rating changed (always 0).
    rx::PublishSubject<int>& statisticsChanged() { return statisticsChanged_; }
    // What the browser shows must be rebuilt (0 or 1 as the sender chooses).
    rx::PublishSubject<int>& foldersChanged() { return foldersChanged_; }
    // A background listing was applied (always 0).
    rx::PublishSubject<int>& reloaded() { return reloaded_; }

    // Lists the folder or project that UIState names and counts the statistics; the selection
    // stays, except that a folder that cannot be listed empties it (and is logged once).
    // Publishes nothing. Overtakes a background listing still running. A folder listed by the
    // previous call with the same query is not listed again while its modification time stays
    // and no rating was told changed (notifyRatingChanged): the grid lists at every publication.
    // Files changed in place (size, time) are seen at the next listing.
    void refresh();
    // refresh(), then drops the selected items that are no longer shown and counts the selection
    // again. Publishes nothing: the caller publishes UIState.
    void reload();
    // Like reload(), with the listing made off the GUI thread; the newest request wins. When it is
    // applied (on the GUI thread, from the event loop), `reloaded` is emitted.
    void reloadInBackground();

    bool isSelected(const std::string& item) const;
    // Each of these counts the statistics again, then publishes UIState.
    void selectAll();
    void clearSelection();
    void invertSelection(); // the shown items that were not selected, in shown order
    void setSelection(const std::vector<std::string>& items); // taken as given

    // Counts the statistics from the last listing and the selection. Emits nothing.
    void updateStatistics();

    // The path of a project entry id of the last project listing; "" for another id.
    std::string projectEntryPath(const std::string& projectEntryId) const;
    // The display name of the volume whose root is exactly `rootPath`; "Volume" for none.
    std::string volumeLabel(const std::string& rootPath) const;

    void notifyItemChanged(const std::string& item) { itemChanged_.onNext(item); }
    // Reads the image's rating again for the statistics, then emits it.
    void notifyRatingChanged(const std::string& path);
    void notifyStatisticsChanged() { statisticsChanged_.onNext(0); }
    void notifyFoldersChanged(bool flag) {
        forgetFolderListing();
        foldersChanged_.onNext(flag ? 1 : 0);
    }
    // The next refresh lists the folder again, whatever its modification time.
    void forgetFolderListing() { listedFolder_.reset(); }

    // The current folder is watched while listed. Once it is gone from its path, it is looked for
    // in its parent by its identity on the disk: found (renamed), what the catalog keeps under it
    // follows it (CatalogRepository::movePath, as for an open image), it becomes the current
    // folder, the user is told and UIState published, so the grid lists it with its ratings and the
    // folder tree follows; not found, the user is told once that it is gone. True when the current
    // folder changed.
    // The watcher calls this when the folder changes; a listing that finds the folder gone calls it
    // from the event loop.
    bool followCurrentFolder();

private:
    void apply(const BrowserQuery& query, BrowserListing listing);
    // At the start: a current folder gone from its path is replaced by the nearest folder above it.
    void showNearestFolderIfGone();
    // A listing whose folder was found to be a gone one renamed or moved unwatched: the catalog's
    // entries follow it, the user is told, and the folder is listed again with them.
    BrowserListing followRecordedFolder(const BrowserQuery& query, BrowserListing listing);
    // A listing whose folder looks like a gone one with work: the user is asked once a visit of
    // the folder (FolderQuestion.h), unless the same question was answered there before; the work
    // is carried to that folder only on the answer, and only while the gone folder is still not
    // there. The question goes when the folder is left.
    void askAboutAlikeFolder(const BrowserQuery& query, const BrowserListing& listing);
    void withdrawQuestionUnlessAbout(const BrowserQuery& query, const BrowserListing& listing);
    void carryWork(const std::string& goneFolder, const std::string& folder);
    // What the catalog keeps of the listed files is brought up to date, every file recorded, off
    // the GUI thread.
    void keepListedTracesCurrent();
    // Watches the listed folder and keeps its identity; a folder gone from its path is followed.
    void watchListedFolder(const BrowserQuery& query, const BrowserListing& listing);
    void pruneSelection();
    void countFiles();
    void countSelection();
    std::int64_t sizeOfItem(const std::string& item) const;

    Settings& settings_;
    UIStateStore& store_;
    const CatalogRepository& catalog_;

    std::vector<std::string> allFiles_;
    std::vector<std::string> visibleItems_;
    std::vector<std::string> selectedItems_;
    BrowserStatistics statistics_;
    std::map<std::string, std::string> projectEntryPaths_;
    std::vector<fsutil::Volume> volumes_;
    std::set<std::string> volumeRoots_;
    std::vector<std::pair<std::string, std::string>> sortModeNames_;
    std::string variantsImagePath_;
    BrowserMode mode_ = BrowserMode::none;

    // What the last listing read of each file, and where each path stands in it.
    std::vector<ListedFile> files_;
    std::unordered_multimap<std::string, std::size_t> filePositions_;
    std::string warnedFolder_; // the unlistable folder last logged
    // The folder last listed whole, what it was on the disk, and the gone folder the user was told of.
    std::string watchedFolder_;
    std::optional<fsutil::FileIdentity> watchedIdentity_;
    std::string goneFolderTold_;
    std::string ambiguousFolderTold_; // the folder whose images matched several gone ones, told
    // The folder asked about in this visit of it, and the words asked (answered or not).
    struct AskedQuestion {
        std::string folder;
        std::string text;
    };
    std::optional<AskedQuestion> asked_;
    bool followQueued_ = false;
    // What the folder listing in force was made from: the query and the folder's modification
    // time taken before listing. Empty when there is none to keep (project, background listing).
    struct ListedFolder {
        BrowserQuery query;
        std::filesystem::file_time_type modified;
    };
    std::optional<ListedFolder> listedFolder_;

    rx::PublishSubject<std::string> itemChanged_;
    rx::PublishSubject<std::string> ratingChanged_;
    rx::PublishSubject<int> statisticsChanged_;
    rx::PublishSubject<int> foldersChanged_;
    rx::PublishSubject<int> reloaded_;
    // Kept catalog changes dropped: the shown ratings are read again.
    rx::Disposable unstoredChanges_;
    // The catalog's rows moved to a new path (a folder followed while another program held the
    // catalog stores its move later): what is shown under the new path is read again.
    rx::Disposable movedRows_;

    std::unique_ptr<QObject> receiver_;          // GUI-thread context of applied listings
    std::unique_ptr<QFileSystemWatcher> folderWatch_; // the current folder; made with its first listing
    BackgroundLane tracesLane_{"[Browser] file traces"};
    // Last: ended (and waited for) first.
    BackgroundLane listingLane_{"[Browser] listing", BackgroundLane::Kind::newestWins};
};

} // namespace lumivant
