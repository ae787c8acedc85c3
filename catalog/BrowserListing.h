#pragma once
// What one refresh of the browser reads and finds: the query taken from UIState, and the listing
// of the current folder or project made from it. Listing touches only the file system and the
// catalog, so it may run on any thread; the browser model applies the result on the GUI thread.
//
//   const BrowserQuery query = browserQueryOf(ui);            // GUI thread
//   BrowserListing listing = listBrowserItems(query, catalog); // any thread
#include "catalog/MovedFolders.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lumivant {

class CatalogRepository;
struct UIState;

enum class BrowserMode {
    none,    // the left panel names neither function: nothing is listed
    folder,  // the supported image files of the current folder
    project, // the entries of the selected catalog project
};

struct BrowserQuery {
    BrowserMode mode = BrowserMode::none;
    std::string folder;    // folder mode: the folder listed
    std::string projectId; // project mode: the project listed
    std::string sortMode;  // one of sort_modes; anything else keeps the listing order
    bool showRaster = true;
    bool showRaw = true;
    std::array<bool, 6> showRating{true, true, true, true, true, true}; // by rating 0..5
    bool operator==(const BrowserQuery&) const = default;
};

// Folder mode when the panel function or the one kept while the panel is hidden is the folder
// list; else project mode when either is the project list.
BrowserQuery browserQueryOf(const UIState& ui);

// One file of the listing, with what the statistics count of it (read once per listing).
struct ListedFile {
    std::string path;
    std::int64_t size = -1;  // bytes; -1 when it could not be read
    std::int32_t rating = 0; // catalog rating; 0 without an entry
    bool raster = false;
    bool raw = false;
};

struct BrowserListing {
    BrowserMode mode = BrowserMode::none;
    // Folder mode without a current folder: nothing was looked at, the statistics stay as they are.
    bool skipped = false;
    // Folder mode: the folder is missing, is not a folder or cannot be read.
    bool folderUnreadable = false;
    std::vector<ListedFile> files;          // every supported file (folder) or entry path (project)
    std::vector<std::string> visibleItems;  // filtered and sorted paths, or project entry ids
    std::map<std::string, std::string> projectEntryPaths; // project mode: entry id -> path
    // Folder mode: the gone folder whose recorded files this one holds (it was renamed or moved
    // while the program did not watch it, MovedFolders.h), and this folder as its files' paths
    // name it; both empty when there is none. The catalog's entries are still under the old one.
    std::string movedFrom;
    std::string movedTo;
    // Folder mode: more than one gone folder recorded this one's files, so none is taken for it.
    bool movedAmbiguous = false;
    // Folder mode: a gone folder whose recorded files this one's only look like (the same names,
    // sizes and times, not the same files: a copy, a move to another disk, a disk that is away),
    // and how many of its images hold ratings, edits or snapshots; empty and 0 when there is none
    // or it holds no work. Nothing of it is taken unless the user says so.
    std::string alikeFrom;
    int alikeWork = 0;
    // With `alikeFrom`: why it is gone, as far as the disk tells. (The images here that hold work
    // of their own, which a carry keeps, are counted when asked: CatalogRepository::
    // countImagesWithWork of this folder. At this first listing there are none.)
    GoneFolderCase alikeCase = GoneFolderCase::copied;
};

// Folder mode: the folder's entries as QDir lists them by default (no hidden or system entries,
// by name without case), files only; a supported extension joins `files`, a shown one (both
// kind flags alike: all) passes the rating filter (off when all six flags are alike) and is
// sorted by the query's key, each file's rating read once; a folder the catalog has met no file of
// is looked for among gone folders it recorded (`movedFrom`, or `alikeFrom`). Project mode: the project's entries
// in project order, unfiltered.
BrowserListing listBrowserItems(const BrowserQuery& query, const CatalogRepository& catalog);

} // namespace lumivant
