// The one sweep of what ended processes left: an entry goes only when its name is of the kind, it
// is of the kind's type (a file, or a folder with what it holds), it is this user's, and the process
// its name gives has ended (or, for a name that gives none, it has not changed for a long time).
// Never a link, nor what a link leads to; never this process's entry or a live one's.
#include "app/StaleTemporaries.h"

#include "support/AnotherUsersProcess.h"
#include "support/EndedProcess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <optional>

#include <unistd.h>

namespace lumivant {
namespace {

namespace fs = std::filesystem;

// "left-<pid>" names its process, "unnamed-*" is of the kind and names none.
long testOwner(const std::string& name) {
    if (name.starts_with("unnamed-")) return kNoProcessNamed;
    return name.starts_with("left-") ? std::stol(name.substr(5)) : 0;
}

enum class Type { file, folder, link };

TEST(LeftBehind, OnlyWhatEndedProcessesLeftOfTheKindAndOfThisUserGoes) {
    const pid_t ended = test::endedProcess();
    const std::string endedName = "left-" + std::to_string(ended);
    const auto old = fs::file_time_type::clock::now() - kUnnamedLeftAfter - std::chrono::minutes(5);
    const struct {
        const char* what;
        LeftKind kind;
        std::string name;
        Type type;
        bool old;
        bool otherUser;
        bool stays;
    } entries[] = {
        {"an ended process's file", LeftKind::file, endedName, Type::file, false, false, false},
        {"an ended process's folder", LeftKind::folder, endedName, Type::folder, false, false, false},
        {"a folder where files are swept", LeftKind::file, endedName, Type::folder, false, false, true},
        {"a file where folders are swept", LeftKind::folder, endedName, Type::file, false, false, true},
        {"a link named like an ended process's file", LeftKind::file, endedName, Type::link, false, false, true},
        {"a link named like an ended process's folder", LeftKind::folder, endedName, Type::link, false, false, true},
        {"this process's file", LeftKind::file, "left-" + std::to_string(::getpid()), Type::file, false, false, true},
        {"a running process's folder", LeftKind::folder, "left-" + std::to_string(::getppid()), Type::folder, false,
         false, true},
        {"another name", LeftKind::file, "kept-" + std::to_string(ended), Type::file, true, false, true},
        {"a name of no process, long unchanged", LeftKind::file, "unnamed-a", Type::file, true, false, false},
        {"a running process's file, long unchanged", LeftKind::file, "left-" + std::to_string(::getppid()), Type::file,
         true, false, false},
        {"a name of no process, changed lately", LeftKind::file, "unnamed-b", Type::file, false, false, true},
        {"a folder of no process, long unchanged", LeftKind::folder, "unnamed-c", Type::folder, true, false, false},
        {"another user's file of an ended process", LeftKind::file, endedName, Type::file, false, true, true},
    };
    const fs::path elsewhere = test::makeTempDir("left-elsewhere");
    std::ofstream(elsewhere / "kept") << "x";
    std::string notRun;
    int n = 0;
    for (const auto& e : entries) {
        SCOPED_TRACE(e.what);
        const fs::path folder = test::makeTempDir("left-behind-" + std::to_string(n++));
        const fs::path path = folder / e.name;
        switch (e.type) {
        case Type::file:
            std::ofstream(path) << "x";
            break;
        case Type::folder:
            fs::create_directory(path);
            std::ofstream(path / "inside") << "x";
            fs::create_directory_symlink(elsewhere, path / "link");
            break;
        case Type::link:
            fs::create_directory_symlink(elsewhere, path);
            break;
        }
        if (e.old) fs::last_write_time(path, old);
        if (e.otherUser && ::lchown(path.c_str(), 65534, 65534) != 0) {
            notRun += std::string("\n  ") + e.what + ": this user cannot give a file away";
            continue;
        }
        EXPECT_EQ(removeLeftBehind(folder, {e.kind, testOwner, kUnnamedLeftAfter}), e.stays ? 0u : 1u);
        EXPECT_EQ(fs::exists(fs::symlink_status(path)), e.stays);
        EXPECT_TRUE(fs::exists(elsewhere / "kept")) << "what a link leads to went";
        fs::remove_all(folder);
    }
    fs::remove_all(elsewhere);
    if (!notRun.empty()) GTEST_SKIP() << "these cases did not run:" << notRun;
}

TEST(LeftBehind, NamesGiveTheProcessThatMadeThem) {
    const struct {
        std::string name;
        long owner;
    } names[] = {
        {"lumivant-claims-4242-a1B2c3", 4242},
        {"lumivant-claims-1-zzzzzz", 1},
        {"lumivant-claims-4242-a1B2c", 0},    // a unique part too short
        {"lumivant-claims-4242-a1B2c3d", 0},  // too long
        {"lumivant-claims-4242-a1B2.3", 0},   // not letters or digits
        {"lumivant-claims-4242_a1B2c3", 0},
        {"lumivant-claims-a1B2c3", 0},        // no process
        {"lumivant-claims-04242-a1B2c3", 0},
        {"lumivant-claims-0-a1B2c3", 0},
        {"lumivant-claims--42-a1B2c3", 0},
        {"lumivant-claims-4x2-a1B2c3", 0},
        {"lumivant-claims-99999999999-a1B2c3", 0}, // no process id is that large
        {"other-claims-4242-a1B2c3", 0},
    };
    for (const auto& n : names) {
        EXPECT_EQ(processFolderOwner(n.name, "lumivant-claims-"), n.owner) << n.name;
    }
    const struct {
        std::string name;
        long owner;
    } temporaries[] = {
        {"record.json.tmp4242", 4242}, {"record.json.tmp", 0},   {"record.json.tmp04242", 0},
        {".tmp4242", 0},               {"record.tmp42x", 0},     {"record.json.tmp-42", 0},
        {".record.json.tmp4242-7", 4242}, {".record.json.tmp4242-", 0}, {".record.json.tmp4242-7x", 0},
        {".record.json.tmp4242-7-1", 0},
    };
    for (const auto& t : temporaries) {
        EXPECT_EQ(tmpSuffixOwner(t.name), t.owner) << t.name;
    }
    // The writer's present form alone: hidden, with its count (a person's "notes.tmp2024" is theirs).
    const struct {
        std::string name;
        long owner;
    } present[] = {
        {".record.json.tmp4242-7", 4242}, {".a-b.jpg.tmp4242-0", 4242}, {"record.json.tmp4242-7", 0},
        {".record.json.tmp4242", 0},      {".a-b.tmp4242", 0},          {".record.json.tmp4242-", 0},
        {".tmp4242-7", 0},
    };
    for (const auto& t : present) {
        EXPECT_EQ(hiddenTmpSuffixOwner(t.name), t.owner) << t.name;
    }

    const fs::path base = test::makeTempDir("process-folder");
    const fs::path made = makeProcessFolder(base, "lumivant-test-");
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_EQ(processFolderOwner(made.filename().string(), "lumivant-test-"), ::getpid());
    EXPECT_NE(makeProcessFolder(base, "lumivant-test-"), made);
    EXPECT_TRUE(makeProcessFolder(base / "missing", "lumivant-test-").empty());
    fs::remove_all(base);
}

// A process of another user is alive though this user may not signal it (kill gives EPERM): its
// entry stays (support/AnotherUsersProcess.h: as root, the sweep runs in a child that became another user).
TEST(LeftBehind, AnotherUsersLiveProcessIsNotTakenForEnded) {
    constexpr int kKept = 0, kTakenForEnded = 1, kRemoved = 2;
    const pid_t owner = test::anotherUsersProcess();
    const fs::path folder = test::folderForAnotherUser("lumivant-left-other-");
    const fs::path entry = folder / ("left-" + std::to_string(owner));
    std::ofstream(entry) << "x";
    test::giveToAnotherUser({folder, entry});
    const std::optional<int> seen = test::lookAsAnotherUser([&] {
        if (!processAlive(owner)) return kTakenForEnded;
        removeLeftBehind(folder, {LeftKind::file, testOwner});
        return fs::exists(entry) ? kKept : kRemoved;
    });
    const bool entryStayed = fs::exists(entry);
    fs::remove_all(folder);
    if (!seen) GTEST_SKIP() << "no process here that this user may not signal";
    EXPECT_NE(*seen, kTakenForEnded) << "another user's live process taken for ended";
    EXPECT_EQ(*seen, kKept);
    EXPECT_TRUE(entryStayed) << "a live process's entry went";
}

} // namespace
} // namespace lumivant
