#pragma once
// What the user is told of the images a batch export could not write: each image's file and the
// reason in words, grouped by reason, a few names per reason ("a.jpg, b.jpg and 3 more: the folder
// /out cannot be written: Permission denied"). Also the reason a write into a folder failed, found
// by trying the folder again, since the image writer only answers yes or no.
#include <string>
#include <vector>

namespace lumivant {

struct BatchFailure {
    std::string path;   // the source image
    std::string reason; // in words, without the file's name
};

// One line per reason, in the order the reasons first came; at most `names` file names a line and
// at most `reasons` lines, the rest counted ("and 4 more images for other reasons"). Empty for none.
std::string batchFailureSummary(const std::vector<BatchFailure>& failures, std::size_t names = 3,
                                std::size_t reasons = 3);

// Why a file could not be written into `folder`: "the folder <folder> does not exist", "... is not a
// folder", "... cannot be written: <system's reason>" (found by creating and removing an empty file
// there), or, when the folder takes files, "the file could not be written" with a pointer to the log.
std::string folderWriteFailure(const std::string& folder);

} // namespace lumivant
