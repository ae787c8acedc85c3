/*
 * Keeps what the browser shows (files, visible items, selection, counts) in step with the
 * settings, the disk and the catalog. refresh() lists at once, reloadInBackground() lists on a
 * lane and posts the result back, and both end in apply(), which replaces the shared listing state
 * in one go. On the way apply() follows a folder found renamed, asks about one that only looks
 * familiar, and sets the watch that later leads to followCurrentFolder(). The selection outlives a
 * listing, so reload() and the background path prune and recount it afterwards. Changes the user
 * should see end with the store being published.
 */
#include "catalog/BrowserModel.h"

#include "app/Handover.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "catalog/CatalogRepository.h"
#include "catalog/MovedFolders.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QObject>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace lumivant {

namespace {

constexpr const char* kLogTag = "[Browser]";
constexpr const char* kUnknownVolume = "Volume";

// Whole MiB of a size; an unreadable size (-1) adds nothing.
std::int32_t wholeMiB(std::int64_t bytes) { return bytes > 0 ? static_cast<std::int32_t>(bytes >> 20) : 0; }

// Qt gives an empty path when it cannot determine the location, and that is passed on as an empty
// string.
std::string standardFolder(QStandardPaths::StandardLocation location) {
    return QStandardPaths::writableLocation(location).toStdString();
}

// The counters over the listed files (not the selection's).
bool sameFileCounts(const BrowserStatistics& a, const BrowserStatistics& b) {
    return a.rasterCount == b.rasterCount && a.rawCount == b.rawCount && a.ratingCounts == b.ratingCounts &&
           a.fileCount == b.fileCount && a.totalMiB == b.totalMiB;
}

} // namespace

// The same parent means a rename, told by the bare names: /p/a to /p/b reads "a was renamed to b".
// Otherwise both full paths are given, since the names alone could be equal.
std::string recordedFolderNotice(const std::string& from, const std::string& to) {
    const bool renamed = fsutil::parentDirectory(from) == fsutil::parentDirectory(to);
    return "The folder " + (renamed ? fsutil::fileName(from) + " was renamed to " + fsutil::fileName(to)
                                    : from + " was moved to " + to) +
           ": its edits and ratings go with it";
}

std::string goneFolderNotice(const std::string& gone, const std::string& shown) {
    return "The folder " + gone + " is gone (moved, renamed or deleted, or on a disk that is away): its edits and "
           "ratings are kept in the catalog. Showing " + shown + " instead.";
}

std::string ambiguousFolderNotice(const std::string& folder) {
    return "The images in " + folder + " match more than one gone folder: no edits or ratings were carried to "
           "them, so that none goes to the wrong images.";
}

namespace {
// Null until instance() has finished constructing the model; atomic so that built() can be asked
// from another thread.
std::atomic<const BrowserModel*> builtModel{nullptr};
} // namespace

// The pointer is stored inside the one-time initializer, after the constructor has returned, so
// built() does not hand out a model that is still being made.
BrowserModel& BrowserModel::instance() {
    static BrowserModel& model = []() -> BrowserModel& {
        static BrowserModel made(Settings::instance(), UIStateStore::instance(), CatalogRepository::instance());
        builtModel.store(&made);
        return made;
    }();
    return model;
}

// Looks without creating: unlike instance(), it can return null.
const BrowserModel* BrowserModel::built() { return builtModel.load(); }

// Reads the machine's volumes and delegates; the other constructor takes the list from its caller
// instead.
BrowserModel::BrowserModel(Settings& settings, UIStateStore& store, const CatalogRepository& catalog)
    : BrowserModel(settings, store, catalog, fsutil::listVolumes()) {}

BrowserModel::BrowserModel(Settings& settings, UIStateStore& store, const CatalogRepository& catalog,
                           std::vector<fsutil::Volume> volumes)
    : settings_(settings), store_(store), catalog_(catalog), volumes_(std::move(volumes)),
      receiver_(std::make_unique<QObject>()) {
    for (const SortMode& mode : browserSortModes) {
        sortModeNames_.emplace_back(mode.key, mode.caption);
    }
    for (const auto& [name, root] : volumes_) {
        volumeRoots_.insert(root);
    }

    UIState::Browser& browser = settings_.ui.browser;
    // Only a start without loaded settings gets the standard folders, and only while no favorites
    // are there, so a list the user has emptied stays empty on later runs.
    if (!settings_.settingsLoaded && browser.directory.favorites.empty()) {
        for (auto location : {QStandardPaths::DesktopLocation, QStandardPaths::PicturesLocation,
                              QStandardPaths::DocumentsLocation, QStandardPaths::HomeLocation,
                              QStandardPaths::DownloadLocation}) {
            browser.directory.favorites.push_back(standardFolder(location));
        }
        browser.directory.current = standardFolder(QStandardPaths::PicturesLocation);
    }
    // An empty mode means that none was stored; a stored one is left as it is.
    if (browser.directory.foldersMode.empty()) {
        browser.directory.foldersMode = folder_modes::all;
    }
    if (browser.sorting.mode.empty()) {
        browser.sorting.mode = sort_modes::nameAsc;
    }
    // Both lambdas ignore the value they are handed and hold `this`, so neither subscription may
    // outlive the model.
    unstoredChanges_ = catalog_.unstoredSubject().subscribe([this](std::size_t) { notifyFoldersChanged(false); });
    movedRows_ = catalog_.movedSubject().subscribe([this](const std::string&) { notifyFoldersChanged(false); });
    if (settings_.settingsLoaded) {
        // Before refresh(), so that the first listing is already of a folder that exists.
        showNearestFolderIfGone(); // the folder of the last run; a first start's Pictures may be missing
    }
    refresh();
}

// Does nothing when the folder is there, or when no existing folder could be found for it.
void BrowserModel::showNearestFolderIfGone() {
    std::string& current = settings_.ui.browser.directory.current;
    const std::string shown = fsutil::nearestExistingFolder(current);
    if (shown == current || shown.empty()) {
        return;
    }
    log(levels::warning, kLogTag, "The folder last shown is gone:", current, "- showing", shown);
    // `current` refers to the setting itself, so the log and the notice have to use it before it
    // is overwritten below.
    store_.showNotification(goneFolderNotice(current, shown), NoticeKind::followed);
    current = shown;
}

BrowserModel::~BrowserModel() = default; // the listing lane goes first: what waits is dropped

namespace {
// The error_code overload does not throw. Nothing is returned for a folder whose time cannot be
// read, and refresh() then lists in full.
std::optional<std::filesystem::file_time_type> folderModified(const std::string& folder) {
    std::error_code error;
    const std::filesystem::file_time_type modified = std::filesystem::last_write_time(folder, error);
    return error ? std::nullopt : std::optional(modified);
}
} // namespace

// Lists at once on the calling thread, unless the query and the folder's modification time are
// both those of the last listing kept. A project has no such time and is listed on every call.
void BrowserModel::refresh() {
    listingLane_.cancel(); // a background listing, waiting or on its way, is overtaken
    const BrowserQuery query = browserQueryOf(settings_.ui);
    // Read before the listing, not after: a file added while the listing runs gives the folder a
    // later time than the one remembered, so the next refresh() lists again.
    const std::optional<std::filesystem::file_time_type> modified =
        query.mode == BrowserMode::folder && !query.folder.empty() ? folderModified(query.folder) : std::nullopt;
    if (modified && listedFolder_ && listedFolder_->query == query && listedFolder_->modified == *modified) {
        return; // nothing the listing reads has changed
    }
    BrowserListing listing = listBrowserItems(query, catalog_);
    // Decided before the listing is moved into apply(). A failed or skipped listing is not
    // remembered, so the next call tries again.
    const bool keep = modified && listing.mode == BrowserMode::folder && !listing.folderUnreadable && !listing.skipped;
    apply(query, std::move(listing));
    if (keep) {
        // Has to follow apply(), which forgets the remembered listing.
        listedFolder_ = ListedFolder{query, *modified};
    }
}

// The selection is pruned and counted even when refresh() found nothing to do. The count comes
// last because apply() counted the selection before pruning.
void BrowserModel::reload() {
    refresh();
    pruneSelection();
    countSelection();
}

// The query is copied here, on the caller's thread, so that the lane works without touching the
// settings. Nothing is remembered for refresh() on this path: its next call lists in full.
void BrowserModel::reloadInBackground() {
    const BrowserQuery query = browserQueryOf(settings_.ui);
    listingLane_.post([this, query](std::stop_token stop) {
        BrowserListing listing = listBrowserItems(query, catalog_);
        // Spares the posting of a result that was overtaken while it was being read.
        if (stop.stop_requested()) return;
        // The lane raises the token of a listing that a newer request or a refresh overtook, also
        // once it is on its way: a folder no longer shown is never applied.
        postTo(receiver_.get(), [this, stop, query, listing = std::move(listing)]() mutable {
            if (stop.stop_requested()) {
                return;
            }
            // The same order as in reload(); subscribers hear of it last, when items, selection
            // and counts agree.
            apply(query, std::move(listing));
            pruneSelection();
            countSelection();
            reloaded_.onNext(0);
        });
    });
}

// Takes the listing by value because its parts are moved into the model, and because following a
// renamed folder may replace it as a whole.
void BrowserModel::apply(const BrowserQuery& query, BrowserListing listing) {
    if (!listing.movedFrom.empty()) {
        // First of all, since everything below has to see the listing made after the catalog was
        // moved.
        listing = followRecordedFolder(query, std::move(listing));
    }
    // Withdrawn before asking: this clears `asked_` when another folder is shown, and the next
    // call relies on that to ask once a visit.
    withdrawQuestionUnlessAbout(query, listing);
    askAboutAlikeFolder(query, listing);
    listedFolder_.reset();
    watchListedFolder(query, listing);
    mode_ = listing.mode;
    allFiles_.clear();
    visibleItems_ = std::move(listing.visibleItems);
    // In folder mode the paths of the last listed project stay as they are.
    if (listing.mode == BrowserMode::project) {
        projectEntryPaths_ = std::move(listing.projectEntryPaths);
    }
    // Remembers just the last folder told, so listing the same one again stays quiet, while
    // another ambiguous folder gets its own notice.
    if (listing.movedAmbiguous && ambiguousFolderTold_ != query.folder) {
        ambiguousFolderTold_ = query.folder;
        store_.showNotification(ambiguousFolderNotice(query.folder), NoticeKind::followed);
    }
    if (listing.folderUnreadable) {
        // Logged once per folder: the grid lists again on every publication.
        if (warnedFolder_ != query.folder) {
            log(levels::warning, kLogTag, "The current folder cannot be listed:", query.folder);
            warnedFolder_ = query.folder;
        }
        // Nothing of an unreadable folder is shown, so nothing of it can stay selected.
        selectedItems_.clear();
    } else if (listing.mode == BrowserMode::folder && !listing.skipped) {
        // Readable again: should the folder fail later, that is logged anew.
        warnedFolder_.clear();
    }
    if (listing.skipped) {
        files_.clear();
        filePositions_.clear();
        return; // no folder: the statistics keep their values
    }
    files_ = std::move(listing.files);
    // The positions are indices into `files_`, so they are rebuilt whenever it is replaced.
    filePositions_.clear();
    allFiles_.reserve(files_.size());
    for (std::size_t i = 0; i < files_.size(); ++i) {
        allFiles_.push_back(files_[i].path);
        filePositions_.emplace(files_[i].path, i);
    }
    if (listing.mode == BrowserMode::folder) {
        keepListedTracesCurrent();
    }
    // A copy, because updateStatistics() changes the member in place and the two are compared
    // below.
    const BrowserStatistics before = statistics_;
    updateStatistics();
    // Whoever asked for the listing, the counts shown follow the folder listed: a subscriber that
    // read them earlier in the same publication hears of the new ones.
    if (!sameFileCounts(before, statistics_)) {
        statisticsChanged_.onNext(0);
    }
}

// Moves the catalog's entries to the new folder and lists once more, because the ratings in the
// given listing were read before the move. That second listing runs inside apply(), also when the
// first was made in the background.
BrowserListing BrowserModel::followRecordedFolder(const BrowserQuery& query, BrowserListing listing) {
    const std::string from = std::move(listing.movedFrom);
    const std::string to = std::move(listing.movedTo);
    log(levels::info, kLogTag, "A folder renamed or moved unwatched is known by its files:", from, "->", to);
    if (!catalog_.movePath(from, to)) {
        log(levels::error, kLogTag, "The catalog did not follow", from, "->", to);
        // The files are still shown, with the ratings as they were first read.
        return listing;
    }
    store_.showNotification(recordedFolderNotice(from, to));
    BrowserListing again = listBrowserItems(query, catalog_);
    // The second listing is returned without a move of its own, so one apply() follows one move at
    // most.
    again.movedFrom.clear();
    again.movedTo.clear();
    return again;
}

// The question stays while its folder is listed properly. A project, another folder, no folder or
// an unreadable one takes it back.
void BrowserModel::withdrawQuestionUnlessAbout(const BrowserQuery& query, const BrowserListing& listing) {
    if (!asked_ || (listing.mode == BrowserMode::folder && !listing.skipped && !listing.folderUnreadable &&
                    query.folder == asked_->folder)) {
        return;
    }
    // The store is given the question by its text, so this has to come before the reset.
    store_.withdrawQuestion(asked_->text);
    asked_.reset();
}

// Asks whether the work of a gone folder should be carried to this one. It stays quiet when the
// question was already put during this visit, or when the stored answer bears the same mark; a
// different mark means a different finding, and the user is asked again.
void BrowserModel::askAboutAlikeFolder(const BrowserQuery& query, const BrowserListing& listing) {
    if (listing.mode != BrowserMode::folder || listing.skipped || listing.folderUnreadable) {
        return;
    }
    std::map<std::string, std::string>& answered = settings_.ui.browser.answeredQuestions;
    if (listing.alikeFrom.empty()) {
        answered.erase(query.folder); // nothing to ask about any more: asked afresh should it come again
        return;
    }
    if (asked_ && asked_->folder == query.folder) {
        return; // once a visit
    }
    if (const auto found = answered.find(query.folder); found != answered.end() && found->second == listing.alikeMark) {
        return;
    }
    const AlikeQuestion question{listing.alikeFrom, query.folder, listing.alikeWork, listing.alikeCase};
    // Set before the question is shown, and not cleared by an answer, so later listings during the
    // same visit do not repeat it.
    asked_ = AskedQuestion{query.folder, alikeFolderQuestion(question)};
    log(levels::info, kLogTag, "The files of", question.folder, "look like those of the gone folder",
        question.goneFolder, "; the user is asked");
    // Makes the handler of either button. It captures copies, because the user may answer long
    // after this listing is gone.
    const auto answer = [this, question, mark = listing.alikeMark](bool carry) {
        return std::function<void()>([this, question, mark, carry] {
            // Either answer is recorded, and before any carrying, so that a listing set off by
            // carryWork() already finds it.
            settings_.ui.browser.answeredQuestions[question.folder] = mark;
            if (carry) carryWork(question.goneFolder, question.folder);
        });
    };
    store_.askInNotice(asked_->text, {{kCarryWorkHere, answer(true)}, {kLeaveWork, answer(false)}});
}

// Checks everything again, since time has passed between the question and the answer: the folder
// may be back, or its work may have been taken elsewhere.
void BrowserModel::carryWork(const std::string& goneFolder, const std::string& folder) {
    // There again (its disk back): a folder that is there is never moved from.
    if (presenceOf(goneFolder, 0) == FolderPresence::there) {
        store_.showNotification(folderBackNotice(goneFolder), NoticeKind::followed);
        return;
    }
    if (catalog_.countImagesWithWork(goneFolder) == 0) {
        log(levels::info, kLogTag, "Nothing of", goneFolder, "is left to carry to", folder);
        return; // taken meanwhile by the folder itself, found renamed
    }
    log(levels::info, kLogTag, "The user carries the work of", goneFolder, "to", folder);
    // Counted before the carry; afterwards the images that were given work could no longer be told
    // from those that had their own.
    const int keptHere = catalog_.countImagesWithWork(folder); // what a carry never overwrites
    if (!catalog_.carryWork(goneFolder, folder)) {
        log(levels::error, kLogTag, "The catalog did not carry", goneFolder, "->", folder);
        return;
    }
    store_.showNotification(carriedWorkNotice(goneFolder, folder, keptHere), NoticeKind::followed);
    notifyFoldersChanged(false); // listed again, with what was carried
    store_.publish();
}

// Runs on its own lane with a copy of the paths, since `files_` may be replaced meanwhile. The
// stop token is not looked at: a recording that has begun runs to its end.
void BrowserModel::keepListedTracesCurrent() {
    std::vector<std::string> paths;
    paths.reserve(files_.size());
    for (const ListedFile& file : files_) {
        paths.push_back(file.path);
    }
    tracesLane_.post([this, paths = std::move(paths)](std::stop_token) { catalog_.recordListedFiles(paths); });
}

// Without a Qt application object there is no watching. A project or a skipped listing leaves the
// earlier watch in place.
void BrowserModel::watchListedFolder(const BrowserQuery& query, const BrowserListing& listing) {
    if (listing.mode != BrowserMode::folder || listing.skipped || QCoreApplication::instance() == nullptr) {
        return;
    }
    if (listing.folderUnreadable) {
        // Gone from its path (renamed or deleted while shown): looked for once the caller is done.
        if (query.folder == watchedFolder_ && !followQueued_ && !fsutil::identityOf(query.folder)) {
            followQueued_ = true;
            // Posted, not called: following changes the current folder and publishes, which must
            // not happen in the middle of apply(). The flag keeps repeated listings from queueing
            // it twice.
            postTo(receiver_.get(), [this] {
                // Cleared first, so that a listing set off by the call below can queue another
                // search.
                followQueued_ = false;
                followCurrentFolder();
            });
        }
        return;
    }
    if (!folderWatch_) {
        folderWatch_ = std::make_unique<QFileSystemWatcher>();
        QObject::connect(folderWatch_.get(), &QFileSystemWatcher::directoryChanged, receiver_.get(),
                         [this](const QString&) { followCurrentFolder(); });
    }
    const std::optional<fsutil::FileIdentity> identity = fsutil::identityOf(query.folder);
    // The identity counts as well as the path: another folder put in the same place has to be
    // watched anew.
    if (query.folder == watchedFolder_ && identity == watchedIdentity_) {
        return;
    }
    if (const QStringList watched = folderWatch_->directories(); !watched.isEmpty()) {
        // The watcher holds the paths of one folder at a time, so the old ones go before new ones
        // are added.
        folderWatch_->removePaths(watched);
    }
    watchedFolder_ = query.folder;
    watchedIdentity_ = identity;

    if (identity) {
        // A folder's own watch hears of its deletion, not of its renaming: its parent's does.
        QStringList paths{QString::fromStdString(query.folder)};
        // At the root there is no other parent, and the folder must not be added twice.
        if (const std::string parent = fsutil::parentDirectory(query.folder); !parent.empty() && parent != query.folder) {
            paths << QString::fromStdString(parent);
        }
        folderWatch_->addPaths(paths);
    }
}

// Looks for the watched folder under a new name beside its old one. For example, /photos/a renamed
// to /photos/b wakes the parent's watch, the identity is no longer found at /photos/a, and the
// search in /photos finds b. Returns true only when the browser went along.
bool BrowserModel::followCurrentFolder() {
    std::string& current = settings_.ui.browser.directory.current;

    if (current != watchedFolder_ || !watchedIdentity_ || fsutil::identityOf(current) == watchedIdentity_) {
        return false; // another folder is shown by now, or this one is still where it was
    }
    // Only the old parent is searched, so a folder moved elsewhere is reported as gone.
    const std::string found = fsutil::findByIdentity(fsutil::parentDirectory(current), *watchedIdentity_);
    if (found.empty()) {
        // Told once for this folder, since the watch and later listings can lead here again.
        if (goneFolderTold_ != current) {
            goneFolderTold_ = current;
            log(levels::warning, kLogTag, "The current folder is gone:", current);
            store_.showNotification("The folder " + current + " is gone: it was deleted or moved away");
        }
        return false;
    }
    log(levels::info, kLogTag, "The current folder was renamed:", current, "->", found);
    // Before the current folder changes, so that its next listing finds the ratings under the new
    // path. If it fails, the browser still follows, because the old path no longer exists.
    if (!catalog_.movePath(current, found)) {
        log(levels::error, kLogTag, "The catalog did not follow", current, "->", found);
    }
    store_.showNotification("The folder " + fsutil::fileName(current) + " was renamed to " + fsutil::fileName(found));
    // Last use of the old name is above: `current` refers to the setting, and the notice needs
    // both names.
    current = found;
    notifyFoldersChanged(false); // the folder tree lists its rows again
    store_.publish();
    return true;
}

// Leaves the statistics alone; callers run countSelection() afterwards.
void BrowserModel::pruneSelection() {
    if (selectedItems_.empty()) {
        return; // the common case of every publication: nothing to look up
    }
    // Keyed by the few selected items and probed with every shown one: no copy of the listing.
    std::unordered_map<std::string_view, bool> shown;
    for (const std::string& item : selectedItems_) {
        shown.emplace(item, false);
    }
    for (const std::string& item : visibleItems_) {
        if (const auto found = shown.find(item); found != shown.end()) {
            found->second = true;
        }
    }
    std::erase_if(selectedItems_, [&](const std::string& item) { return !shown.at(item); });
}

bool BrowserModel::isSelected(const std::string& item) const {
    return std::find(selectedItems_.begin(), selectedItems_.end(), item) != selectedItems_.end();
}

// Takes what is shown after filtering, not every file of the folder; in project mode these are
// entry ids.
void BrowserModel::selectAll() {
    selectedItems_ = visibleItems_;
    updateStatistics();
    store_.publish();
}

void BrowserModel::clearSelection() {
    selectedItems_.clear();
    updateStatistics();
    store_.publish();
}

// The result follows the order shown. A selected item that is not shown drops out: with a, b and c
// shown and b and x selected, a and c remain.
void BrowserModel::invertSelection() {
    const std::unordered_set<std::string> selected(selectedItems_.begin(), selectedItems_.end());
    std::vector<std::string> inverted;
    for (const std::string& item : visibleItems_) {
        if (!selected.contains(item)) {
            inverted.push_back(item);
        }
    }
    selectedItems_ = std::move(inverted);
    updateStatistics();
    store_.publish();
}

// Takes the items as given, without checking that they are shown; sizeOfItem() copes with those
// the listing does not hold.
void BrowserModel::setSelection(const std::vector<std::string>& items) {
    selectedItems_ = items;
    updateStatistics();
    store_.publish();
}

void BrowserModel::updateStatistics() {
    countFiles();
    countSelection();
}

void BrowserModel::countFiles() {
    BrowserStatistics& s = statistics_;
    s.rasterCount = s.rawCount = s.totalMiB = 0;
    s.ratingCounts.fill(0);
    for (const ListedFile& file : files_) {
        s.rasterCount += file.raster ? 1 : 0;
        s.rawCount += file.raw ? 1 : 0;
        if (file.rating >= 0 && file.rating <= 5) {
            ++s.ratingCounts[static_cast<std::size_t>(file.rating)];
        }
        s.totalMiB += wholeMiB(file.size);
    }
    s.fileCount = static_cast<std::int32_t>(files_.size());
}

// Separate from countFiles() so that pruning can be followed by a recount of the selection alone.
void BrowserModel::countSelection() {
    statistics_.selectedMiB = 0;
    for (const std::string& item : selectedItems_) {
        statistics_.selectedMiB += wholeMiB(sizeOfItem(item));
    }
    statistics_.selectedCount = static_cast<std::int32_t>(selectedItems_.size());
}

// From the listing when it holds the file; a selection may name files it does not hold.
std::int64_t BrowserModel::sizeOfItem(const std::string& item) const {
    // In project mode the item is an entry id. An unknown id gives an empty path and so -1, which
    // adds nothing to the total.
    const std::string path = isProjectMode() ? projectEntryPath(item) : item;
    if (path.empty()) {
        return -1;
    }
    if (const auto found = filePositions_.find(path); found != filePositions_.end()) {
        return files_[found->second].size;
    }
    // Not in the listing, so the disk is asked on each call.
    const QFileInfo info(QString::fromStdString(path));
    return info.isFile() ? info.size() : -1;
}

std::string BrowserModel::projectEntryPath(const std::string& projectEntryId) const {
    const auto found = projectEntryPaths_.find(projectEntryId);
    return found != projectEntryPaths_.end() ? found->second : std::string();
}

// The root has to match exactly, as the volume list spells it.
std::string BrowserModel::volumeLabel(const std::string& rootPath) const {
    for (const auto& [name, root] : volumes_) {
        if (root == rootPath) {
            return name;
        }
    }
    return kUnknownVolume;
}

void BrowserModel::notifyRatingChanged(const std::string& path) {
    // Without this, refresh() would see the same query and the same folder time, and keep items
    // filtered and sorted by the old rating.
    forgetFolderListing(); // the rating filter and sort read the ratings
    const auto [first, last] = filePositions_.equal_range(path);
    if (first != last) {
        // Asked once, then written to each position held under this path. A path outside the
        // listing costs no catalog query, but subscribers are told of it all the same.
        const std::int32_t rating = catalog_.ratingsByPath({path}).front();
        for (auto position = first; position != last; ++position) {
            files_[position->second].rating = rating;
        }
    }
    ratingChanged_.onNext(path);
}

} // namespace lumivant
