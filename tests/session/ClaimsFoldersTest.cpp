// The kernel compilers' claims folders: named for their process, and removed at the next start
// once that process has ended (a program killed outright cannot remove its own).
#include "session/ClaimsFolders.h"
#include "session/KernelChildren.h"

#include "support/EndedProcess.h"
#include "support/StepBound.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>

namespace lumivant {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path) { std::ofstream(path) << "claimed"; }

std::string folderName(pid_t pid, const std::string& unique) {
    return "lumivant-claims-" + std::to_string(pid) + "-" + unique;
}

TEST(ClaimsFolders, AFolderIsNamedForItsProcess) {
    const struct {
        std::string name;
        std::optional<pid_t> owner;
    } names[] = {
        {"lumivant-claims-4242-a1B2c3", 4242},
        {"lumivant-claims-1-zzzzzz", 1},
        {"lumivant-claims-4242-a1B2c", std::nullopt},   // a unique part too short
        {"lumivant-claims-4242-a1B2c3d", std::nullopt}, // too long
        {"lumivant-claims-4242_a1B2c3", std::nullopt},
        {"lumivant-claims-a1B2c3", std::nullopt}, // no process (as earlier runs named them)
        {"lumivant-claims-04242-a1B2c3", std::nullopt},
        {"lumivant-claims-0-a1B2c3", std::nullopt},
        {"lumivant-claims--42-a1B2c3", std::nullopt},
        {"lumivant-claims-99999999999999999999-a1B2c3", std::nullopt},
        {"other-claims-4242-a1B2c3", std::nullopt},
    };
    for (const auto& n : names) {
        EXPECT_EQ(claims_folders::ownerOf(n.name), n.owner) << n.name;
    }

    const fs::path temporary = test::makeTempDir("claims-made");
    std::string refusal;
    const fs::path made = claims_folders::make(temporary, refusal);
    ASSERT_FALSE(made.empty()) << refusal;
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_EQ(made.parent_path(), temporary);
    EXPECT_EQ(claims_folders::ownerOf(made.filename().string()), ::getpid());
    EXPECT_NE(claims_folders::make(temporary, refusal), made);

    EXPECT_TRUE(claims_folders::make(temporary / "missing", refusal).empty());
    EXPECT_FALSE(refusal.empty());
}

// Only the folders of ended processes go, with what they hold; a link inside is removed, not
// followed. A running process's folder, a link or a file named like an ended one's, and other names
// stay, and so does what a link leads to.
TEST(ClaimsFolders, TheNextStartRemovesOnlyTheFoldersOfEndedProcesses) {
    const fs::path temporary = test::makeTempDir("claims-stale");
    const fs::path elsewhere = test::makeTempDir("claims-elsewhere");
    writeFile(elsewhere / "kept");
    const pid_t ended = test::endedProcess();
    enum class Kind { folder, link, file };
    const struct {
        const char* what;
        std::string name;
        Kind kind;
        bool stays;
    } entries[] = {
        {"an ended process's folder", folderName(ended, "a1B2c3"), Kind::folder, false},
        {"another of the same process", folderName(ended, "d4E5f6"), Kind::folder, false},
        {"this process's folder", folderName(::getpid(), "a1B2c3"), Kind::folder, true},
        {"a running process's folder", folderName(::getppid(), "a1B2c3"), Kind::folder, true},
        {"a link named like an ended process's folder", folderName(ended, "link00"), Kind::link, true},
        {"a file named like one", folderName(ended, "file00"), Kind::file, true},
        {"a folder of another name", "lumivant-claims-a1B2c3", Kind::folder, true},
    };
    for (const auto& e : entries) {
        const fs::path path = temporary / e.name;
        switch (e.kind) {
        case Kind::folder:
            fs::create_directory(path);
            writeFile(path / "0123456789abcdef");
            fs::create_directory_symlink(elsewhere, path / "link");
            break;
        case Kind::link:
            fs::create_directory_symlink(elsewhere, path);
            break;
        case Kind::file:
            writeFile(path);
            break;
        }
    }

    claims_folders::removeStale(temporary);

    for (const auto& e : entries) {
        EXPECT_EQ(fs::exists(fs::symlink_status(temporary / e.name)), e.stays) << e.what;
    }
    EXPECT_TRUE(fs::exists(elsewhere / "kept"));
    EXPECT_TRUE(fs::exists(elsewhere));
}

// The kernel compilers' start removes what a killed program left in the temporary folder, and
// gives them a folder of this process there, removed at their end.
TEST(ClaimsFolders, TheKernelCompilersStartRemovesAKilledProgramsFolder) {
    const fs::path temporary = test::makeTempDir("claims-start");
    const fs::path stale = temporary / folderName(test::endedProcess(), "a1B2c3");
    fs::create_directory(stale);
    const fs::path told = test::makeTempDir("claims-told") / "folder";
    const char* before = std::getenv("TMPDIR");
    const std::string previous = before != nullptr ? before : "";
    ::setenv("TMPDIR", temporary.c_str(), 1);
    {
        test::StepBound bound("the child's start");
        KernelChildren children({"/bin/sh", {"-c", "printf %s \"$4\" > '" + told.string() + "'", "helper"}},
                                "Test: a device", {});
        bound.next("the child's end");
        children.waitForAll();
        EXPECT_FALSE(fs::exists(stale));
        std::ifstream in(told);
        const fs::path claims(std::string(std::istreambuf_iterator<char>(in), {}));
        EXPECT_EQ(claims.parent_path(), temporary);
        EXPECT_EQ(claims_folders::ownerOf(claims.filename().string()), ::getpid());
    }
    before != nullptr ? ::setenv("TMPDIR", previous.c_str(), 1) : ::unsetenv("TMPDIR");
    EXPECT_TRUE(fs::is_empty(temporary)) << "the compilers' own folder stays after them";
}

} // namespace
} // namespace lumivant
