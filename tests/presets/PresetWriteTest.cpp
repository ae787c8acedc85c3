// Preset saves that are killed half-way, on file systems with and without hard links: no
// temporary file survives the next reading of the folder, and no preset is ever replaced or
// left half-written.
#include "state/presets/PresetFile.h"
#include "state/presets/PresetsManager.h"
#include "state/presets/SafeFileWrite.h"

#include "PresetTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

using namespace lumivant;
namespace fs = std::filesystem;

namespace {

using presets::WriteOutcome;
using presets::WriteStep;

std::vector<std::string> hiddenFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".")) names.push_back(name);
    }
    return names;
}

std::string presetText(const std::string& caption) {
    impl::PresetImpl preset;
    preset.caption = caption;
    return impl::presetDocument(preset);
}

// Every preset file of the folder reads completely.
void expectEveryPresetReads(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".lvpreset") continue;
        const auto read = impl::PresetImpl::read(entry.path().string());
        EXPECT_TRUE(read.has_value()) << entry.path() << ": " << (read ? "" : read.error().message());
    }
}

// Loads the folder as the presets manager does at start-up.
std::size_t loadFolder(const std::string& folder) {
    PresetsManager manager(folder, folder, folder);
    PresetsState list;
    manager.loadPresetFolder(list, PresetsManager::userKind, folder);
    return list.size();
}

class PresetWrites : public ::testing::Test {
protected:
    void SetUp() override { folder = test::makeTempDir("preset-writes").string(); }
    void TearDown() override { presets::setWriteSeamsForTests({}); }
    std::string folder;
};

int refuseLinks(const char*, const char*) {
    errno = EPERM; // what FAT and exFAT answer
    return -1;
}

TEST_F(PresetWrites, WithoutHardLinksANewNameIsStillNeverTakenTwice) {
    presets::setWriteSeamsForTests({refuseLinks, nullptr});
    const std::string path = folder + "/new.lvpreset";
    EXPECT_EQ(presets::writeFileSafely(path, presetText("First"), true).outcome, WriteOutcome::written);
    EXPECT_EQ(test::fileText(path), presetText("First"));
    const auto second = presets::writeFileSafely(path, presetText("Second"), true);
    EXPECT_EQ(second.outcome, WriteOutcome::exists);
    EXPECT_EQ(test::fileText(path), presetText("First"));
    EXPECT_TRUE(hiddenFiles(folder).empty());

    // Through the presets manager: two saves of one caption in one second get two files.
    PresetsManager manager(folder, folder, folder);
    manager.setTimeOfDaySource([] { return std::string("08:00:00"); });
    PresetEntry preset = preset_file::makeEmpty();
    preset.caption = "No Links";
    preset.kind = PresetsManager::userKind;
    ASSERT_TRUE(manager.savePreset(preset));
    ASSERT_TRUE(manager.savePreset(preset));
    EXPECT_NE(manager.allPresets()[0].path, manager.allPresets()[1].path);
    expectEveryPresetReads(folder);
}

TEST_F(PresetWrites, OnlyOwnTemporariesOfDeadWritersAreRemoved) {
    struct Case {
        const char* name;
        bool removed;
    };
    const Case cases[] = {
        {".a.lvpreset.Ab3xZ9", true},
        {".1234-2.lvpreset.000000", true},
        {".a.lvpreset.Ab3xZ", false},  // five characters
        {".a.lvpreset.Ab3-Z9", false}, // not a letter or digit
        {".lvpreset.Ab3xZ9", false},   // no name before the extension
        {"a.lvpreset.Ab3xZ9", false},  // not hidden
        {".a.json.Ab3xZ9", false},     // another extension
        {".notes", false},
    };
    for (const Case& c : cases)
        test::writeText(folder + "/" + c.name, "x");
    // A writer at work holds the lock on its temporary file.
    const std::string busy = folder + "/.busy.lvpreset.Qw12Er";
    test::writeText(busy, "x");
    const int held = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Locks of separate opens exclude each other, also within one process.
    EXPECT_EQ(presets::removeStaleTemporaries(folder, ".lvpreset"), 2u);
    ::close(held);
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(folder + "/" + c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::exists(busy)) << "a live writer's file";
}

WriteStep killAt = WriteStep::temporaryCreated;

void killSelfAt(WriteStep step) {
    if (step == killAt) ::raise(SIGKILL);
}

// Forks a writer that dies by SIGKILL; true when it did.
bool killedWriter(const std::function<void()>& write) {
    const pid_t child = ::fork();
    if (child == 0) {
        write();
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST_F(PresetWrites, KilledAtEveryStepLeavesNothingAfterTheNextLoad) {
    const std::string kept = folder + "/kept.lvpreset";
    ASSERT_EQ(presets::writeFileSafely(kept, presetText("Kept"), false).outcome, WriteOutcome::written);
    int round = 0;
    for (const auto link : {static_cast<int (*)(const char*, const char*)>(nullptr), &refuseLinks}) {
        for (const WriteStep step : {WriteStep::temporaryCreated, WriteStep::written, WriteStep::published}) {
            for (const bool createNew : {true, false}) {
                SCOPED_TRACE(::testing::Message() << "round " << round);
                killAt = step;
                presets::setWriteSeamsForTests({link, killSelfAt});
                const std::string path = createNew ? folder + "/new" + std::to_string(round++) + ".lvpreset" : kept;
                EXPECT_TRUE(killedWriter([&] { presets::writeFileSafely(path, presetText("Next"), createNew); }));
            }
        }
    }
    presets::setWriteSeamsForTests({});
    EXPECT_EQ(hiddenFiles(folder).size(), 8u) << "kills before the file had its name left temporaries";
    loadFolder(folder);
    EXPECT_TRUE(hiddenFiles(folder).empty());
    expectEveryPresetReads(folder);
    EXPECT_TRUE(test::fileText(kept) == presetText("Kept") || test::fileText(kept) == presetText("Next"));
}

// The looping writer stops at its stopAtCall-th step, tells the parent through stoppedFd and waits
// there to be killed, so every kill lands at a known step of a save.
int stopAtCall = 0;
int stepCalls = 0;
int stoppedFd = -1;

void stopAndSignalAt(WriteStep) {
    if (++stepCalls != stopAtCall) return;
    const char stopped = 1;
    (void)::write(stoppedFd, &stopped, 1);
    for (;;) ::pause();
}

TEST_F(PresetWrites, TwentyFiveKillsDuringSavesLeaveNoTemporaryFile) {
    // A writer saving in a loop (a new file, then a rewrite: three steps each) killed from outside
    // after one more step each round: every step of both kinds of save, over the first nine saves.
    const std::string rewritten = folder + "/rewritten.lvpreset";
    const std::string first = presetText("Loop A");
    const std::string second = presetText("Loop B");
    int kills = 0;
    for (int round = 0; round < 25; ++round) {
        int stopped[2];
        ASSERT_EQ(::pipe(stopped), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(stopped[0]);
            stoppedFd = stopped[1];
            stopAtCall = round + 1;
            presets::setWriteSeamsForTests({nullptr, stopAndSignalAt});
            for (int i = 0;; ++i) {
                presets::writeFileSafely(folder + "/" + std::to_string(round) + "-" + std::to_string(i) + ".lvpreset",
                                         first, true);
                presets::writeFileSafely(rewritten, i % 2 ? first : second, false);
            }
        }
        ::close(stopped[1]);
        char at = 0;
        ASSERT_EQ(::read(stopped[0], &at, 1), 1) << "round " << round << ": the writer never reached its step";
        ::close(stopped[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        kills += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? 1 : 0;
    }
    EXPECT_EQ(kills, 25);
    EXPECT_FALSE(hiddenFiles(folder).empty()) << "kills before a file had its name left temporaries";
    loadFolder(folder);
    EXPECT_TRUE(hiddenFiles(folder).empty());
    expectEveryPresetReads(folder);
    if (fs::exists(rewritten)) {
        EXPECT_TRUE(test::fileText(rewritten) == first || test::fileText(rewritten) == second);
    }
}

} // namespace
