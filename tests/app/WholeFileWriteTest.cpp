// The one whole-file writer: a name left at its temporary is never written through, and what a
// killed writer left is swept by the next process that writes into the folder.
#include "app/WholeFileWrite.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumivant {
namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the body in a child process; its exit status.
int inChild(const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(WholeFileWrite, NamesThisProcessIdLeftAtItsTemporariesAreNeverWrittenThrough) {
    // A process of the same id in an earlier life (after a restart) left links and files at every
    // temporary name this process can take first.
    const fs::path folder = test::makeTempDir("whole-file-links");
    const fs::path victim = test::makeTempDir("whole-file-victim") / "victim";
    std::ofstream(victim) << "victim";
    for (int n = 0; n < 4000; ++n) {
        const fs::path name = folder / (".record.tmp" + std::to_string(::getpid()) + "-" + std::to_string(n));
        if (n % 2 == 0) {
            fs::create_symlink(victim, name);
        } else {
            std::ofstream(name) << "left";
        }
    }
    const FileWriteResult written = writeWholeFile(folder / "record", "the record");
    EXPECT_TRUE(written) << written.reason;
    EXPECT_EQ(textOf(folder / "record"), "the record");
    EXPECT_EQ(textOf(victim), "victim");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "record")));
}

FileWriteStep killAt = FileWriteStep::temporaryCreated;
void killSelfAt(FileWriteStep step) {
    if (step == killAt) ::raise(SIGKILL);
}

TEST(WholeFileWrite, WhatAKilledWriterLeftGoesAtTheNextProcesssFirstWriteThere) {
    for (const FileWriteStep step : {FileWriteStep::temporaryCreated, FileWriteStep::written}) {
        const fs::path folder = test::makeTempDir("whole-file-killed");
        killAt = step;
        const int killed = inChild([&] {
            setWriteSeamsForTests({nullptr, killSelfAt});
            writeWholeFile(folder / "kept-writes.json", "half");
        });
        ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL);
        ASSERT_EQ(namesIn(folder).size(), 1u) << "the killed writer left its temporary";
        EXPECT_FALSE(fs::exists(folder / "kept-writes.json"));

        // Another process (this one has not written there yet) writes a file of another name.
        EXPECT_EQ(inChild([&] { writeWholeFile(folder / "other", "x"); }), 0);
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"other"});
    }
}

TEST(WholeFileWrite, ATargetReplacedOrKeptAsAsked) {
    const fs::path folder = test::makeTempDir("whole-file-modes");
    ASSERT_TRUE(writeWholeFile(folder / "a", "first"));
    EXPECT_TRUE(writeWholeFile(folder / "a", "second"));
    EXPECT_EQ(textOf(folder / "a"), "second");
    EXPECT_EQ(writeWholeFile(folder / "a", "third", ExistingFile::keep).outcome, FileWriteOutcome::exists);
    EXPECT_EQ(textOf(folder / "a"), "second");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"a"});
    const FileWriteResult missing = writeWholeFile(folder / "no-folder" / "a", "x");
    EXPECT_EQ(missing.outcome, FileWriteOutcome::notCreated);
    EXPECT_FALSE(missing.reason.empty());

    // A FIFO at the name is replaced, never opened (nobody reads it: the write would wait for ever).
    ASSERT_EQ(::mkfifo((folder / "record").c_str(), 0600), 0);
    EXPECT_TRUE(writeWholeFile(folder / "record", "the record"));
    EXPECT_EQ(textOf(folder / "record"), "the record");

    // A link the person put at the name stays, and the file it leads to takes the bytes.
    const fs::path kept = test::makeTempDir("whole-file-elsewhere") / "settings.json";
    std::ofstream(kept) << "old";
    fs::create_symlink(kept, folder / "settings.json");
    EXPECT_TRUE(writeWholeFile(folder / "settings.json", "new"));
    EXPECT_TRUE(fs::is_symlink(folder / "settings.json"));
    EXPECT_EQ(textOf(kept), "new");
}

// A replaced file keeps its permissions (a private file stays private, the umask narrows nothing
// kept); a new file has the umask's.
TEST(WholeFileWrite, AReplacedFileKeepsItsPermissionsAndANewOneHasTheUmasks) {
    const fs::path folder = test::makeTempDir("whole-file-mode");
    const mode_t umask = ::umask(022);
    struct Case {
        const char* name;
        int before; // -1: no file
        mode_t after;
    };
    for (const Case& c : {Case{"private", 0600, 0600}, Case{"group", 0640, 0640}, Case{"shared", 0664, 0664},
                          Case{"read-only", 0400, 0400}, Case{"new", -1, 0644}}) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / c.name;
        if (c.before >= 0) {
            std::ofstream(path) << "old";
            ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.before)), 0);
        }
        ASSERT_TRUE(writeWholeFile(path, "new"));
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.after);
        EXPECT_EQ(textOf(path), "new");
    }
    ::umask(umask);
}

// A link of this user's own at the name is the person's: it stays and the file it leads to is
// written, made where it is missing (the link dangles). Another user's link is never followed: it
// is replaced by the file, and nothing outside the folder is written or made.
TEST(WholeFileWrite, AUsersOwnLinkLeadsTheWriteAndAnotherUsersIsReplaced) {
    constexpr uid_t kAnotherUser = 65534;
    struct Case {
        const char* what;
        bool outsideExists;
        bool ours;
    };
    for (const Case& c : {Case{"own link to a file", true, true}, Case{"own dangling link", false, true},
                          Case{"another user's link to a file of ours", true, false},
                          Case{"another user's dangling link", false, false}}) {
        for (const ExistingFile existing : {ExistingFile::replace, ExistingFile::keep}) {
            SCOPED_TRACE(testing::Message() << c.what << (existing == ExistingFile::keep ? ", kept" : ", replaced"));
            const fs::path folder = test::makeTempDir("whole-file-link");
            const fs::path outside = test::makeTempDir("whole-file-outside") / "settings.json";
            if (c.outsideExists) std::ofstream(outside) << "old";
            const fs::path name = folder / "settings.json";
            fs::create_symlink(outside, name);
            if (!c.ours) {
                ASSERT_EQ(::lchown(name.c_str(), kAnotherUser, kAnotherUser), 0);
            }

            const FileWriteResult written = writeWholeFile(name, "new", existing);
            const bool refused = existing == ExistingFile::keep && (c.outsideExists || !c.ours);
            EXPECT_EQ(written.outcome, refused ? FileWriteOutcome::exists : FileWriteOutcome::written) << written.reason;
            if (c.ours) {
                EXPECT_TRUE(fs::is_symlink(name)) << "the person's link was replaced";
                EXPECT_EQ(textOf(outside), refused ? "old" : "new");
            } else {
                EXPECT_EQ(fs::is_symlink(name), refused);
                if (!refused) {
                    EXPECT_EQ(textOf(name), "new");
                }
                EXPECT_EQ(fs::exists(outside), c.outsideExists) << "a file was made outside";
                if (c.outsideExists) {
                    EXPECT_EQ(textOf(outside), "old");
                }
            }
            EXPECT_EQ(namesIn(outside.parent_path()),
                      c.outsideExists || (c.ours && !refused) ? std::vector<std::string>{"settings.json"}
                                                              : std::vector<std::string>{});
        }
    }
}

// Two threads of one process writing one file at once, again and again: each write has a temporary
// of its own, so both always succeed, a reader meets only whole versions, and nothing is left. Each
// round holds both writers after their temporaries are made until both are, so their names are
// taken at the same time in every round.
std::mutex heldLock;
std::condition_variable heldChanged;
int heldWriters = 0;
int heldRound = 0;
bool heldInVain = false; // a writer waited for the other in vain: the holds end there

void holdUntilBothCreated(FileWriteStep step) {
    if (step != FileWriteStep::temporaryCreated) return;
    std::unique_lock lock(heldLock);
    if (heldInVain) return;
    const int round = heldRound;
    if (++heldWriters == 2) {
        heldWriters = 0;
        ++heldRound;
        heldChanged.notify_all();
        return;
    }
    if (!heldChanged.wait_for(lock, std::chrono::seconds(30), [&] { return heldRound != round; })) {
        heldInVain = true;
    }
}

TEST(WholeFileWrite, TwoWritesOfOneFileAtOnceEachTakeATemporaryOfTheirOwn) {
    constexpr int kRounds = 200;
    const fs::path folder = test::makeTempDir("whole-file-together");
    const fs::path target = folder / "record";
    const auto version = [](int writer, int round) {
        return std::string(8192 + writer * 1000 + round, static_cast<char>('a' + writer));
    };
    ASSERT_TRUE(writeWholeFile(target, version(0, 0)));
    setWriteSeamsForTests({nullptr, holdUntilBothCreated});
    std::atomic<bool> writing{true};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (writing) {
            // A version is all of one writer's letter, as long as one of that writer's rounds made it.
            const std::string seen = textOf(target);
            const int writer = seen.empty() ? -1 : seen.front() - 'a';
            const std::size_t shortest = version(writer, 0).size();
            const bool whole = (writer == 0 || writer == 1) && seen.find_first_not_of(seen.front()) == std::string::npos &&
                               seen.size() >= shortest && seen.size() < shortest + kRounds;
            if (!whole) ++torn;
        }
    });
    std::vector<std::string> failures[2];
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 2; ++writer) {
        writers.emplace_back([&, writer] {
            for (int round = 0; round < kRounds; ++round) {
                const FileWriteResult written = writeWholeFile(target, version(writer, round));
                if (!written) failures[writer].push_back(written.reason.empty() ? "refused" : written.reason);
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    writing = false;
    reader.join();
    setWriteSeamsForTests({});
    EXPECT_EQ(failures[0], std::vector<std::string>{});
    EXPECT_EQ(failures[1], std::vector<std::string>{});
    EXPECT_FALSE(heldInVain) << "a write never made its temporary";
    EXPECT_EQ(torn.load(), 0) << "a reader met a part of a version";
    const std::string last = textOf(target);
    EXPECT_TRUE(last == version(0, kRounds - 1) || last == version(1, kRounds - 1)) << last.size();
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"record"});
}

} // namespace
} // namespace lumivant
