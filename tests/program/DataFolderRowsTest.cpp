// The program's own files in a data folder another user can write: what they leave at the log's
// name is never written through, seen from outside the real program.
#include "ProgramRows.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace lumivant::program;
using namespace lumivant::program::rows;

namespace {

std::string contentsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The entries of the logs folder set aside by a start ("lumivant.log.set-aside-<pid>").
std::vector<fs::path> setAside(const fs::path& logs) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(logs))
        if (entry.path().filename().string().starts_with("lumivant.log.set-aside-")) found.push_back(entry.path());
    return found;
}

// A link at the log's name to a large file of the user's elsewhere, then a large file of another
// user's there: each start leaves them as they were (set aside) and logs into a new file of its own;
// nothing outside the logs folder is written or cut short.
TEST_F(ProgramRows, WhatAnotherUserLeavesAtTheLogsNameIsNeverWrittenThrough) {
    constexpr uid_t kAnotherUser = 65534;
    const std::string large(200 * 1024, 'v');
    user.prepare(photos);
    const fs::path logs = user.log().parent_path();
    fs::create_directories(logs);
    fs::permissions(logs, fs::perms::all, fs::perm_options::replace); // open to every user
    const fs::path victim = root / "elsewhere" / "notes.txt";
    fs::create_directories(victim.parent_path());
    std::ofstream(victim, std::ios::binary) << large;
    fs::remove(user.log());
    fs::create_symlink(victim, user.log());

    launch(false);
    ASSERT_EQ(run->close(60s), 0);
    EXPECT_EQ(contentsOf(victim), large) << "the log went through the link";
    const std::vector<fs::path> linkSetAside = setAside(logs);
    ASSERT_EQ(linkSetAside.size(), 1u);
    EXPECT_TRUE(fs::is_symlink(linkSetAside.front()));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(user.log())));
    EXPECT_NE(contentsOf(user.log()).find("INFO [App] Lumivant app constructing"), std::string::npos);

    fs::remove(linkSetAside.front());
    fs::remove(user.log());
    std::ofstream(user.log(), std::ios::binary) << large;
    ASSERT_EQ(::chown(user.log().c_str(), kAnotherUser, kAnotherUser), 0);
    relaunch();
    ASSERT_EQ(run->close(60s), 0);
    const std::vector<fs::path> fileSetAside = setAside(logs);
    ASSERT_EQ(fileSetAside.size(), 1u);
    struct stat theirs {};
    ASSERT_EQ(::lstat(fileSetAside.front().c_str(), &theirs), 0);
    EXPECT_EQ(theirs.st_uid, kAnotherUser);
    EXPECT_EQ(contentsOf(fileSetAside.front()), large) << "their file was written or cut short";
    struct stat log {};
    ASSERT_EQ(::lstat(user.log().c_str(), &log), 0);
    EXPECT_EQ(log.st_uid, ::geteuid());
    EXPECT_NE(contentsOf(user.log()).find("INFO [App] Lumivant app constructing"), std::string::npos);
}

} // namespace
