/*
 * Turns the browser's current settings into one list of files in two steps: browserQueryOf()
 * copies what matters out of UIState, and listBrowserItems() works from that copy, the disk and
 * the catalog. In folder mode listFolder() collects the supported files, lets recordedFolderOf()
 * look for a gone folder they were recorded under, reads their ratings, then filters and sorts the
 * shown ones. In project mode listProject() takes the catalog's entries as they come. The helpers
 * fill one BrowserListing passed down by reference; a move that is found is reported there, for
 * the caller to carry out.
 */
#include "catalog/BrowserListing.h"

#include "app/Log.h"
#include "app/UIState.h"
#include "catalog/CatalogRepository.h"
#include "catalog/FsUtil.h"
#include "catalog/MovedFolders.h"
#include "imaging/FileKinds.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <limits>

namespace lumivant {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Both kind flags set, or both clear, show every supported file.
const std::vector<std::string>& shownExtensions(const BrowserQuery& query) {
    if (query.showRaster == query.showRaw) {
        return supportedFileExtensions();
    }
    return query.showRaster ? rasterFileExtensions() : rawFileExtensions();
}

// All six flags alike (all set or all clear) filter nothing.
bool ratingFilterOn(const std::array<bool, 6>& flags) {
    // Comparing with the first flag is enough: with only 4 and 5 set, the flag for 4 differs from
    // the flag for 0 and the filter is on.
    return std::any_of(flags.begin(), flags.end(), [&](bool f) { return f != flags.front(); });
}

// A shown file with what its sort key reads.
struct SortItem {
    // An index, not a pointer, because the files vector still grows while items are collected and
    // may move its elements.
    std::size_t file; // index into the listing's files
    QString name;
    qint64 modifiedMs; // the lowest value when the time cannot be read
    std::int32_t rating;
};

// The direction swaps < for > instead of negating the result: names equal but for case must
// compare false both ways, or the sort would get an invalid ordering.
bool compareByName(const SortItem& a, const SortItem& b, bool ascending) {
    const int order = QString::compare(a.name, b.name, Qt::CaseInsensitive);
    return ascending ? order < 0 : order > 0;
}

// "Ascending" time is newer first.
bool compareByTime(const SortItem& a, const SortItem& b, bool ascending) {
    return ascending ? a.modifiedMs > b.modifiedMs : a.modifiedMs < b.modifiedMs;
}

bool compareByRating(const SortItem& a, const SortItem& b, bool ascending) {
    return ascending ? a.rating < b.rating : a.rating > b.rating;
}

using Comparator = bool (*)(const SortItem&, const SortItem&, bool);

// The direction is handed to the comparator at each call, so one function serves both keys of a
// pair, and listFolder() can tell a time sort by the function alone.
struct SortRule {
    const char* key;
    Comparator less;
    bool ascending;
};

constexpr SortRule kSortRules[] = {
    {sort_modes::nameAsc, compareByName, true},     {sort_modes::nameDes, compareByName, false},
    {sort_modes::timeAsc, compareByTime, true},     {sort_modes::timeDes, compareByTime, false},
    {sort_modes::ratingAsc, compareByRating, true}, {sort_modes::ratingDes, compareByRating, false},
};

// Null for a key that is not in the table, which callers take as "leave the listing order"; it is
// not an error.
const SortRule* sortRuleOf(const std::string& key) {
    for (const SortRule& rule : kSortRules) {
        if (key == rule.key) {
            return &rule;
        }
    }
    return nullptr;
}

// The lowest value makes a file without a readable time count as the oldest: last under timeAsc,
// first under timeDes.
qint64 modifiedMsOf(const QFileInfo& info) {
    const QDateTime modified = info.lastModified();
    return modified.isValid() ? modified.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// Asks the catalog once for the whole listing. The answer is matched by position, so it must hold
// one rating for each path, in the order the paths were given.
void readRatings(std::vector<ListedFile>& files, const CatalogRepository& catalog) {
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const ListedFile& file : files) {
        paths.push_back(file.path);
    }
    const std::vector<std::int32_t> ratings = catalog.ratingsByPath(paths);
    for (std::size_t i = 0; i < files.size(); ++i) {
        files[i].rating = ratings[i];
    }
}

// The gone folder whose recorded files the listed folder holds, or looks like (MovedFolders.h).
// Only a folder that holds no work of its own is looked for, and of the folders sharing its names only
// those gone from the disk have their traces read.
// What it finds of a folder it only looks like goes to `alike`: the case, and the listed files' traces.
struct AlikeFinding {
    AlikeCase reason = AlikeCase::unknown;
    std::vector<FileTrace> listed;
};
MovedFolderMatch recordedFolderOf(const std::vector<ListedFile>& files, const CatalogRepository& catalog,
                                  AlikeFinding& alike) {
    if (files.empty()) {
        return {};
    }
    // The files all come from one folder, so the first one's parent names it, spelled as the file
    // paths are.
    const std::string folder = fsutil::parentDirectory(files.front().path);
    const std::optional<fsutil::FileIdentity> here = fsutil::identityOf(folder);
    if (!here) {
        return {};
    }
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const ListedFile& file : files) {
        names.push_back(fsutil::fileName(file.path));
    }
    // The cheap question comes first: names are compared in the catalog before a trace of any
    // listed file is read, so an ordinary folder without a candidate ends at the test below.
    const std::vector<RecordedFolder> recorded = catalog.foldersRecordingNames(
        folder, names, [device = here->device](const std::string& other) { return presenceOf(other, device); });
    if (recorded.empty()) {
        return {};
    }
    std::vector<FileTrace> traces;
    traces.reserve(files.size());
    for (const ListedFile& file : files) {
        traces.push_back(traceOf(file.path));
    }
    const MovedFolderMatch match = matchMovedFolder(traces, recorded, FolderPlace{here->device, here->inode});
    // A folder named without certainty is only a resemblance. The traces are moved out last, after
    // the matching has used them; the caller needs them for the mark.
    if (!match.certain && !match.folder.empty()) {
        alike.reason = alikeCaseOf(alikeFactsOf(match, here->device));
        alike.listed = std::move(traces);
    }
    if (match.ambiguous) {
        log(levels::warning, "[Browser]", "The files of", folder,
            "were recorded in more than one folder that is gone; none is taken for it");
    }
    return match;
}

// The early returns leave `files` empty and set one flag each, so the caller can tell "no folder
// chosen" from "folder cannot be listed" and from a folder that simply holds no images.
void listFolder(const BrowserQuery& query, const CatalogRepository& catalog, BrowserListing& listing) {
    if (query.folder.empty()) {
        listing.skipped = true;
        return;
    }
    const QString folder = QString::fromStdString(query.folder);
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir() || !folderInfo.isReadable()) {
        listing.folderUnreadable = true;
        return;
    }
    const std::vector<std::string>& shown = shownExtensions(query);
    const bool filterByRating = ratingFilterOn(query.showRating);
    const SortRule* sortRule = sortRuleOf(query.sortMode);
    // Known before the loop so that modification times are read only when the sort needs them.
    const bool byTime = sortRule != nullptr && sortRule->less == compareByTime;

    std::vector<SortItem> kept;
    for (const QFileInfo& entry : QDir(folder).entryInfoList()) {
        if (!entry.isFile()) {
            continue;
        }
        // Lowercased before the lookup: "IMG_1.JPG" is looked up as "jpg". Only the part after the
        // last dot counts.
        const std::string suffix = entry.suffix().toLower().toStdString();
        const bool raster = contains(rasterFileExtensions(), suffix);
        const bool raw = contains(rawFileExtensions(), suffix);
        if (!raster && !raw) {
            continue;
        }
        // Each supported file goes into `files`, also one whose kind is hidden: the statistics and
        // the search for a gone folder are about the folder, not about what the filter lets
        // through.
        listing.files.push_back({entry.absoluteFilePath().toStdString(), entry.size(), 0, raster, raw});
        if (contains(shown, suffix)) {
            // The index is that of the file just appended. The rating stays 0 until readRatings()
            // has run.
            kept.push_back({listing.files.size() - 1, entry.fileName(), byTime ? modifiedMsOf(entry) : 0, 0});
        }
    }
    AlikeFinding alike;
    const MovedFolderMatch match = recordedFolderOf(listing.files, catalog, alike);
    listing.movedAmbiguous = match.ambiguous;
    // A certain match is safe from an empty list, since recordedFolderOf() returns no match
    // without files; front() relies on that.
    if (match.certain) {
        listing.movedFrom = match.folder;
        listing.movedTo = fsutil::parentDirectory(listing.files.front().path);
    } else if (!match.folder.empty()) {
        listing.alikeWork = catalog.countImagesWithWork(match.folder);
        // A resemblance without ratings, edits or snapshots behind it leaves `alikeFrom` empty, so
        // there is nothing to ask the user about.
        listing.alikeFrom = listing.alikeWork > 0 ? match.folder : std::string();
        listing.alikeCase = alike.reason;
        listing.alikeMark = alikeMark({match.folder, query.folder, listing.alikeWork, alike.reason}, alike.listed);
    }
    // Each rating once: the filter, the sort and the statistics read the same values.
    readRatings(listing.files, catalog);
    // Copied back by index; this has to come before the filter and the sort, which read the item's
    // own rating.
    for (SortItem& item : kept) {
        item.rating = listing.files[item.file].rating;
    }
    if (filterByRating) {
        std::erase_if(kept, [&](const SortItem& item) {
            // The range test comes first because it guards the array index. With the filter on, a
            // rating outside 0..5 is dropped; with only 4 and 5 shown, a file rated 3 is dropped
            // too.
            return item.rating < 0 || item.rating > 5 || !query.showRating[static_cast<std::size_t>(item.rating)];
        });
    }
    if (sortRule != nullptr) {
        // Stable: files of equal rating or time keep the listing's name order.
        std::stable_sort(kept.begin(), kept.end(), [sortRule](const SortItem& a, const SortItem& b) {
            return sortRule->less(a, b, sortRule->ascending);
        });
    }
    listing.visibleItems.reserve(kept.size());
    for (const SortItem& item : kept) {
        listing.visibleItems.push_back(listing.files[item.file].path);
    }
}

// `visibleItems` gets entry ids while `files` gets paths, so the map from id to path is what links
// the two. The rating comes with the entry, and an entry whose file is not on the disk stays
// listed with size -1.
void listProject(const BrowserQuery& query, const CatalogRepository& catalog, BrowserListing& listing) {
    for (const CatalogItem& item : catalog.listProjectEntries(query.projectId)) {
        const QFileInfo info(QString::fromStdString(item.path));
        listing.visibleItems.push_back(item.projectEntryId);
        listing.projectEntryPaths[item.projectEntryId] = item.path;
        listing.files.push_back({item.path, info.isFile() ? info.size() : -1, item.rating, isRasterFile(item.path),
                                 isRawFile(item.path)});
    }
}

} // namespace

// The folder test runs first and wins: with projects in `function` and folders in `functionSaved`
// the mode is folder.
BrowserQuery browserQueryOf(const UIState& ui) {
    const auto& panels = ui.browser.panels;
    BrowserQuery query;
    if (panels.function == panels::functionFolders || panels.functionSaved == panels::functionFolders) {
        query.mode = BrowserMode::folder;
    } else if (panels.function == panels::functionProjects || panels.functionSaved == panels::functionProjects) {
        query.mode = BrowserMode::project;
    }
    // Filled whatever the mode is. Queries are compared as a whole, so a changed project id makes
    // a different query in folder mode too.
    query.folder = ui.browser.directory.current;
    query.projectId = ui.browser.projects.selectedId;
    query.sortMode = ui.browser.sorting.mode;
    query.showRaster = ui.browser.filter.showRaster;
    query.showRaw = ui.browser.filter.showRaw;
    query.showRating = ui.browser.filter.showRating;
    return query;
}

// Mode none returns an empty listing with no flag set, which is not the same as a skipped one.
BrowserListing listBrowserItems(const BrowserQuery& query, const CatalogRepository& catalog) {
    BrowserListing listing;
    listing.mode = query.mode;
    if (query.mode == BrowserMode::folder) {
        listFolder(query, catalog, listing);
    } else if (query.mode == BrowserMode::project) {
        listProject(query, catalog, listing);
    }
    return listing;
}

} // namespace lumivant
