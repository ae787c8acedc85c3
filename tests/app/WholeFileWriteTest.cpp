// The one whole-file writer: a name left at its temporary is never written through, and what a
// killed writer left is swept by the next process that writes into the folder.
#include "app/WholeFileWrite.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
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

} // namespace
} // namespace lumivant
