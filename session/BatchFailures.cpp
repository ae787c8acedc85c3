/*
 * Turns the failures of a batch into the lines the user reads, and finds words for a failed write
 * into a folder. The two functions share no state: the summary only reads its list, while
 * folderWriteFailure tries the disk and so tells of the folder as it is when asked. In a batch its
 * answer travels as exception text into BatchFailure::reason, and equal texts are what the summary
 * groups by.
 */
#include "session/BatchFailures.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <system_error>

namespace lumivant {

namespace fs = std::filesystem;

namespace {

std::string imagesCount(std::size_t count) { return std::to_string(count) + (count == 1 ? " image" : " images"); }

struct ReasonGroup {
    std::string reason;
    std::vector<std::string> names;
};

} // namespace

std::string batchFailureSummary(const std::vector<BatchFailure>& failures, std::size_t names, std::size_t reasons) {
    std::vector<ReasonGroup> groups;
    for (const BatchFailure& failure : failures) {
        // A linear search keeps the groups in the order their reasons first came; reasons match
        // only when their texts are equal.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const ReasonGroup& g) { return g.reason == failure.reason; });
        if (group == groups.end()) {
            groups.push_back({failure.reason, {}});
            // push_back may move the vector's storage, so the iterator is taken anew.
            group = std::prev(groups.end());
        }
        group->names.push_back(fs::path(failure.path).filename().string());
    }
    std::string text;
    std::size_t untold = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const ReasonGroup& group = groups[i];
        // With reasons = 3 and five groups, the last two holding 3 and 1 names, untold ends at 4.
        if (i >= reasons) {
            untold += group.names.size();
            continue;
        }
        std::string line;
        for (std::size_t n = 0; n < group.names.size() && n < names; ++n) {
            line += (n == 0 ? "" : ", ") + group.names[n];
        }
        // The comparison also keeps the unsigned subtraction from wrapping: five files with names
        // = 3 give "and 2 more".
        if (group.names.size() > names) {
            line += " and " + std::to_string(group.names.size() - names) + " more";
        }
        text += (text.empty() ? "" : "\n") + line + ": " + group.reason;
    }
    if (untold > 0) {
        text += "\nand " + imagesCount(untold) + " for other reasons";
    }
    return text;
}

std::string folderWriteFailure(const std::string& folder) {
    const std::string named = "the folder " + folder;
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (!fs::exists(status)) {
        return named + " does not exist";
    }
    if (!fs::is_directory(status)) {
        return named + " is not a folder";
    }
    // The same call the writer makes for its temporary file: its answer is the reason.
    const fs::path probe = fs::path(folder) / (".lumivant-write-check-" + std::to_string(::getpid()));
    // O_EXCL refuses a name already there, so the removal below only follows a file this call
    // created.
    const int file = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0) {
        // errno is copied before the string building, which may change it.
        const int why = errno;
        if (why != EEXIST) {
            return named + " cannot be written: " + std::error_code(why, std::generic_category()).message();
        }
    } else {
        ::close(file);
        fs::remove(probe, error);
    }
    return "the file could not be written (the log says why)";
}

} // namespace lumivant
