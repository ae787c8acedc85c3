// Preset saves that are killed half-way, on file systems with and without hard links: no
// temporary file survives the next reading of the folder, and no preset is ever replaced or
// left half-written.
#include "state/presets/PresetFile.h"
#include "state/presets/PresetsManager.h"
#include "app/WholeFileWrite.h"

#include "PresetTestSupport.h"
#include "support/EndedProcess.h"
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
    void TearDown() override { setWriteSeamsForTests({}); }
    std::string folder;
};

int refuseLinks(const char*, const char*) {
    errno = EPERM; // what FAT and exFAT answer
    return -1;
}

TEST_F(PresetWrites, WithoutHardLinksANewNameIsStillNeverTakenTwice) {
    setWriteSeamsForTests({refuseLinks, nullptr});
    const std::string path = folder + "/new.lvpreset";
    EXPECT_EQ(writeWholeFile(path, presetText("First"), ExistingFile::keep).outcome, FileWriteOutcome::written);
    EXPECT_EQ(test::fileText(path), presetText("First"));
    const auto second = writeWholeFile(path, presetText("Second"), ExistingFile::keep);
    EXPECT_EQ(second.outcome, FileWriteOutcome::exists);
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

TEST_F(PresetWrites, ReadingTheFolderRemovesOnlyTheTemporariesOfEndedWriters) {
    const std::string ended = std::to_string(test::endedProcess());
    const std::string alive = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {".a.lvpreset.tmp" + ended + "-0", true},
        {".a.lvpreset.tmp" + ended, true},
        {"a.lvpreset.tmp" + ended + "-12", true},
        {".a.lvpreset.tmp" + alive + "-0", false}, // a writer at work
        {".a.lvpreset.tmp" + ended + "-", false},
        {".a.lvpreset.tmp" + ended + "-1x", false},
        {".a.lvpreset.tmp", false},
        {".notes", false},
    };
    for (const Case& c : cases)
        test::writeText(folder + "/" + c.name, "x");
    loadFolder(folder);
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(folder + "/" + c.name), !c.removed) << c.name;
}

FileWriteStep killAt = FileWriteStep::temporaryCreated;

void killSelfAt(FileWriteStep step) {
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
    ASSERT_EQ(writeWholeFile(kept, presetText("Kept")).outcome, FileWriteOutcome::written);
    int round = 0;
    for (const auto link : {static_cast<int (*)(const char*, const char*)>(nullptr), &refuseLinks}) {
        for (const FileWriteStep step : {FileWriteStep::temporaryCreated, FileWriteStep::written, FileWriteStep::published}) {
            for (const bool createNew : {true, false}) {
                SCOPED_TRACE(::testing::Message() << "round " << round);
                killAt = step;
                setWriteSeamsForTests({link, killSelfAt});
                const std::string path = createNew ? folder + "/new" + std::to_string(round++) + ".lvpreset" : kept;
                EXPECT_TRUE(killedWriter([&] { writeWholeFile(path, presetText("Next"), createNew ? ExistingFile::keep : ExistingFile::replace); }));
            }
        }
    }
    setWriteSeamsForTests({});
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

void stopAndSignalAt(FileWriteStep) {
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
            setWriteSeamsForTests({nullptr, stopAndSignalAt});
            for (int i = 0;; ++i) {
                writeWholeFile(folder + "/" + std::to_string(round) + "-" + std::to_string(i) + ".lvpreset",
                                         first, ExistingFile::keep);
                writeWholeFile(rewritten, i % 2 ? first : second);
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
