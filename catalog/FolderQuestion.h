#pragma once
// The question asked when the folder browsed only looks like a gone folder with work
// (MovedFolders.h): which case it is (the one decision, from what the disk tells), the words that
// ask and tell about it, and the mark of what an answer was given to, so that an answered question
// is not asked again until the folder's files or the gone folder change.
//
//   const AlikeCase reason = alikeCaseOf({.ownFiles = 0, .goneDisk = GoneDisk::present, .sameDisk = true});
//   store.askInNotice(alikeFolderQuestion({gone, folder, images, reason}), answers);
#include "catalog/MovedFolders.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumivant {

// Whether the disk the gone folder's files were recorded on is there now.
enum class GoneDisk {
    present, // the nearest folder above the gone one lies on that disk
    away,    // it lies on another: the disk is unplugged or unmounted
    unknown, // its files were recorded without their place (an older catalog)
};

// What the disk tells of a gone folder the listed one looks like.
struct AlikeFacts {
    int ownFiles = 0; // listed files that are the gone folder's own (the same device and inode)
    GoneDisk goneDisk = GoneDisk::unknown;
    bool sameDisk = false; // the listed folder lies on the disk the gone folder's files were recorded on
    bool operator==(const AlikeFacts&) const = default;
};

enum class AlikeCase {
    halfDeleted, // the gone folder itself, renamed or moved on its disk, with some of its files gone
    copied,      // copies made on the gone folder's own disk (a move there keeps the files themselves)
    moved,       // copies on another disk: moved or copied here
    diskAway,    // the gone folder's disk is not there
    unknown,     // its disk cannot be told: moved, or its disk is away
};

AlikeCase alikeCaseOf(const AlikeFacts& facts);

// The facts of the gone folder `match` names, seen from a folder on `listedDevice`: reads the disk.
AlikeFacts alikeFactsOf(const MovedFolderMatch& match, std::uint64_t listedDevice);

struct AlikeQuestion {
    std::string goneFolder;
    std::string folder; // the folder browsed, that the answer acts on
    int images = 0;     // images of the gone folder with ratings or edits
    AlikeCase reason = AlikeCase::unknown;
};
// What the user is asked; the answers' captions.
std::string alikeFolderQuestion(const AlikeQuestion& question);
inline constexpr const char* kCarryWorkHere = "Carry them here";
inline constexpr const char* kLeaveWork = "Leave them";
// Told once the work was carried, or when it was not because the folder is there again.
// `keptHere`: the images here that held work of their own, which they kept (CarriedWork.h).
std::string carriedWorkNotice(const std::string& goneFolder, const std::string& folder, int keptHere = 0);
std::string folderBackNotice(const std::string& goneFolder);

// The mark of the question about `listed` (the listed folder's files) and the gone folder: it
// changes when a file here is added, removed or rewritten, or when the gone folder's work or case
// changes.
std::string alikeMark(const AlikeQuestion& question, const std::vector<FileTrace>& listed);

} // namespace lumivant
