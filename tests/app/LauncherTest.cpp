// The helper launcher and the profile updater against small shell-script helpers.
#include "app/ProfileUpdater.h"
#include "app/platform/Launcher.h"
#include "catalog/FsUtil.h"
#include "gpu/opencl/DriverEnvironment.h"
#include "profiles/CoreAssetsManager.h"

#include "SettingsTestSupport.h"
#include "support/ConsoleCapture.h"
#include "support/FreshProcess.h"
#include "support/TestApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;
using namespace lumivant;

namespace {

class LauncherTest : public test::DataHomeTest {
protected:
    void SetUp() override {
        DataHomeTest::SetUp();
        if (QCoreApplication::instance() == nullptr) {
            app = test::makeTestApplication<QCoreApplication>("launcher-test");
        }
        argumentsFile = dataHome / "arguments.txt";
        console.emplace();
    }
    void TearDown() override { console.reset(); }

    // A helper that writes each argument on its own line and exits with `exitCode`.
    fs::path writeHelper(int exitCode) {
        const fs::path helper = dataHome / "helper.sh";
        std::ofstream(helper) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                              << argumentsFile.string() << "'\nexit " << exitCode << "\n";
        fs::permissions(helper, fs::perms::owner_all);
        return helper;
    }

    std::vector<std::string> receivedArguments() const {
        std::ifstream in(argumentsFile);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // The log lines of this test: the log's file is the process's, opened in the data home of
    // whichever test logged first.
    std::string logText() const { return console->text(); }

    // Turns the event loop until the condition holds or the limit passes.
    static bool waitFor(const std::function<bool()>& condition, int limitMs = 10000) {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return condition();
    }

    std::unique_ptr<QCoreApplication> app;
    fs::path argumentsFile;
    std::optional<test::ConsoleCapture> console;
};

TEST_F(LauncherTest, ArgumentsReachTheHelperVerbatimAndRunNothing) {
    const fs::path marker = dataHome / "touched";
    const std::vector<std::string> arguments = {"a",        "b c",     "say \"hi\"", "$(touch " + marker.string() + ")",
                                                "`id`; ls", "it's",    "",           "back\\slash"};
    platform::Launcher launcher;
    ASSERT_FALSE(launcher.set_program(writeHelper(0).string()));
    launcher.set_arguments(arguments);
    int calledWith = -2;
    launcher.set_callback([&](int processId, int exitCode) {
        EXPECT_GT(processId, 0);
        calledWith = exitCode;
    });
    const Error result = launcher.run(true);
    EXPECT_FALSE(result) << result.message();
    EXPECT_EQ(calledWith, 0);
    EXPECT_EQ(launcher.status(), 0);
    EXPECT_EQ(receivedArguments(), arguments);
    EXPECT_FALSE(fs::exists(marker)) << "an argument was run by a shell";
}

TEST_F(LauncherTest, MissingHelperIs602AndStartsNothing) {
    platform::Launcher launcher;
    const Error error = launcher.set_program((dataHome / "absent").string());
    EXPECT_EQ(error.value(), 602);
    EXPECT_EQ(error.message(), "Unknown error");
}

TEST_F(LauncherTest, NonZeroExitIsAnErrorNotSuccess) {
    platform::Launcher launcher;
    ASSERT_FALSE(launcher.set_program(writeHelper(3).string()));
    int calledWith = -2;
    launcher.set_callback([&](int, int exitCode) { calledWith = exitCode; });
    const Error result = launcher.run(true);
    EXPECT_EQ(result.value(), 500);
    EXPECT_NE(result.message().find("exited with code 3"), std::string::npos) << result.message();
    EXPECT_EQ(calledWith, 3);
    EXPECT_EQ(launcher.status(), 3);
}

TEST_F(LauncherTest, UnstartableProgramCallsBackWithMinusOne) {
    // Readable but not executable: it passes the access check and fails to start.
    const fs::path notExecutable = dataHome / "plain.txt";
    std::ofstream(notExecutable) << "text";
    platform::Launcher launcher;
    ASSERT_FALSE(launcher.set_program(notExecutable.string()));
    std::pair<int, int> calledWith{0, 0};
    launcher.set_callback([&](int processId, int exitCode) { calledWith = {processId, exitCode}; });
    const Error result = launcher.run(true);
    EXPECT_EQ(result.value(), 500);
    EXPECT_NE(result.message().find("CreateProcess failed for " + notExecutable.string()), std::string::npos);
    EXPECT_EQ(calledWith, std::make_pair(-1, -1));
}

TEST_F(LauncherTest, ProfileUpdaterRunsWithoutBlockingAndThenItsCompletionJob) {
    // The helper writes its arguments only once the test opens the gate (or after 60 s, so a caller
    // that waits for it sees them written and fails instead of hanging).
    const fs::path helper = dataHome / "gated-helper.sh";
    const fs::path gate = dataHome / "gate";
    std::ofstream(helper) << "#!/bin/sh\ni=0\nwhile [ ! -e '" << gate.string()
                          << "' ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i+1)); done\n"
                          << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << argumentsFile.string() << "'\n";
    fs::permissions(helper, fs::perms::owner_all);

    int completions = 0;
    ASSERT_TRUE(startProfileUpdater(helper.string(), "/data/user folder", [&] { ++completions; }));
    EXPECT_FALSE(fs::exists(argumentsFile)) << "the caller waited for the helper";
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(startProfileUpdater(helper.string(), "/data/user folder", [&] { ++completions; }))
        << "a second updater while the first runs";
    EXPECT_NE(logText().find("INFO [Core Tools] Profile Updater is already running"), std::string::npos);
    std::ofstream(gate).put('\n');
    ASSERT_TRUE(waitFor([&] { return completions > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(receivedArguments(), (std::vector<std::string>{"-c", "/data/user folder", "-l", "Lumivant Film Desktop",
                                                             "-t", "Lumivant Desktop", "-p"}));
    // Once it has ended, the updater can run again.
    ASSERT_TRUE(startProfileUpdater(helper.string(), "/data", [&] { ++completions; }));
    ASSERT_TRUE(waitFor([&] { return completions == 2; }));
}

TEST_F(LauncherTest, ProfileUpdaterMissingLogsTheErrorAndRunsNoCompletionJob) {
    int completions = 0;
    EXPECT_FALSE(startProfileUpdater((dataHome / "absent").string(), "/data", [&] { ++completions; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(completions, 0);
    EXPECT_NE(logText().find("*ERROR* [Core Tools] Profile Updater error: Unknown error"), std::string::npos)
        << logText();
}

TEST_F(LauncherTest, ProfileUpdaterFailingHelperIsLoggedAndTheCatalogueStillReloads) {
    int completions = 0;
    ASSERT_TRUE(startProfileUpdater(writeHelper(7).string(), "/data", [&] { ++completions; }));
    ASSERT_TRUE(waitFor([&] { return completions > 0; }));
    EXPECT_NE(logText().find("*ERROR* [Core Tools] Profile Updater error: the updater ended with exit code 7"),
              std::string::npos)
        << logText();
}

TEST_F(LauncherTest, UpdateFilmProfilesInstallsTheBuiltInSet) {
    // The bundle's own helper, with the catalogue's user folder in a fresh data home: the catalogue
    // takes its folder from the data home of its first use in the process.
    if (!test::inFreshProcess()) return;
    CoreAssetsManager& catalogue = CoreAssetsManager::instance();
    catalogue.init();
    ASSERT_FALSE(catalogue.hasFilmProfiles());

    bool finished = false;
    ASSERT_TRUE(startProfileUpdater(LUMIVANT_PROFILE_UPDATER, catalogue.userDataFolder(), [&] {
        profileUpdaterFinished();
        finished = true;
    }));
    ASSERT_TRUE(waitFor([&] { return finished; }, 60000));
    EXPECT_TRUE(catalogue.hasFilmProfiles());
    EXPECT_FALSE(catalogue.filmCaptionById(CoreAssetsManager::defaultFilmProfileId()).empty());
    // Listed by film type: every installed film once under "All Films" and once under its type.
    const auto exotic = catalogue.filmProfilesOfType("Exotic");
    EXPECT_NE(std::find_if(exotic.begin(), exotic.end(),
                           [](const auto& entry) { return entry.first == CoreAssetsManager::defaultFilmProfileId(); }),
              exotic.end());
    std::size_t typed = 0;
    for (const std::string& type : catalogue.filmTypes()) {
        if (type != "All Films") typed += catalogue.filmProfilesOfType(type).size();
    }
    EXPECT_EQ(typed, catalogue.filmProfiles().size());
    EXPECT_EQ(catalogue.filmProfilesOfType("All Films").size(), catalogue.filmProfiles().size());
    EXPECT_EQ(catalogue.printProfiles().back().id, CoreAssetsManager::defaultPrintProfileId());
    EXPECT_EQ(logText().find("*ERROR* [Core Tools]"), std::string::npos) << logText();
}

// The programs started for the person (the file manager, the profile updater) get the person's
// environment, not what the program set for its driver: a variable the person had comes back with
// their value, one they had not is gone. The driver's variables are set as a start sets them, first
// thing (here a kernel folder that is a file gives way to a private one).
TEST_F(LauncherTest, ProgramsStartedForThePersonGetThePersonsEnvironment) {
    if (!test::inFreshProcess()) return;
    const fs::path personsFolder = dataHome / "not-a-folder";
    std::ofstream(personsFolder) << "a file";
    ::setenv("POCL_CACHE_DIR", personsFolder.c_str(), 1);
    ::unsetenv("POCL_WORK_GROUP_METHOD");
    opencl::prepare_driver_environment();
    ASSERT_NE(std::getenv("POCL_CACHE_DIR"), personsFolder.string()) << "the start kept the person's folder";
    ASSERT_NE(std::getenv("POCL_WORK_GROUP_METHOD"), nullptr);

    const struct {
        const char* how;
        std::function<void(const fs::path& program)> start;
    } starts[] = {
        {"Reveal (the file manager)",
         [](const fs::path& program) { fsutil::revealInFileManager("/", program.string()); }},
        {"the profile updater",
         [](const fs::path& program) {
             platform::Launcher launcher;
             ASSERT_FALSE(launcher.set_program(program.string()));
             EXPECT_FALSE(launcher.run(true));
         }},
    };
    int n = 0;
    for (const auto& s : starts) {
        SCOPED_TRACE(s.how);
        const fs::path seen = dataHome / ("environment" + std::to_string(n));
        const fs::path program = dataHome / ("program" + std::to_string(n++) + ".sh");
        std::ofstream(program) << "#!/bin/sh\nenv > '" << seen.string() << ".part'\nmv '" << seen.string() << ".part' '"
                               << seen.string() << "'\n";
        fs::permissions(program, fs::perms::owner_all);
        s.start(program);
        ASSERT_TRUE(waitFor([&] { return fs::exists(seen); }, 120000)) << "the program did not run";
        std::ifstream in(seen);
        std::vector<std::string> driverVariables;
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("POCL_CACHE_DIR=") || line.starts_with("POCL_WORK_GROUP_METHOD=")) {
                driverVariables.push_back(line);
            }
        }
        EXPECT_EQ(driverVariables, std::vector<std::string>{"POCL_CACHE_DIR=" + personsFolder.string()});
    }
}

} // namespace
