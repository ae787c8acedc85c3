/*
 * Pins down the paths the application uses for its data, cache and bundle folders, which of those
 * calls create folders on disk, and the form of the version texts. The PathsTest cases point
 * XDG_DATA_HOME at a new temporary folder, call a path function, compare its text with one built
 * by hand from the bundle id, and then look at the disk. Folders are deleted between calls to show
 * that a path function makes them again instead of remembering an earlier call. The Version cases
 * need no data home; one depends on a fresh process and one runs a CMake script.
 */
#include "app/CacheFolder.h"
#include "app/Paths.h"
#include "app/Version.h"

#include "support/FreshProcess.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using namespace lumivant;

namespace {

// Every test gets an empty data home; QStandardPaths reads XDG_DATA_HOME on each call.
class PathsTest : public ::testing::Test {
protected:
    // The variable must be set before a test asks for a path. appData is only computed here, not
    // created, so a test can tell that the folder came from the call it makes.
    void SetUp() override {
        dataHome = test::makeTempDir("lumivant-paths");
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        appData = dataHome / "lumivant" / paths::bundleId();
    }

    // Every entry below the data home, relative to it.
    std::vector<std::string> tree() const {
        std::vector<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(dataHome)) {
            entries.push_back(fs::relative(entry.path(), dataHome).string());
        }
        // Directory iteration has no fixed order; sorting makes the list comparable and puts a
        // folder before its contents.
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    fs::path dataHome;
    fs::path appData;
};

TEST_F(PathsTest, AppDataFolderIsDataHomeLumivantBundleId) {
    EXPECT_EQ(paths::appDataDir(), dataHome.string() + "/lumivant/" + paths::bundleId());
    // The folder exists only because the call above made it, so the two checks cannot swap places.
    EXPECT_TRUE(fs::is_directory(appData));
    EXPECT_EQ(paths::bundleIdV7(), paths::bundleId() + ".v7");
}

TEST_F(PathsTest, CacheFolderIsCacheHomeLumivantBundleIdAndMadeOnEveryCall) {
    const fs::path cacheHome = dataHome / "cache-home";
    const char* previous = std::getenv("XDG_CACHE_HOME");
    // Copied because setenv may invalidate the text getenv returned; afterwards the pointer serves
    // only to tell an unset variable from a set one.
    const std::string kept = previous != nullptr ? previous : "";
    ::setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
    const fs::path expected = cacheHome / "lumivant" / paths::bundleId();
    EXPECT_EQ(paths::cacheDir(), expected.string());
    EXPECT_TRUE(fs::is_directory(expected));
    fs::remove_all(cacheHome);
    EXPECT_EQ(paths::cacheDir(), expected.string());
    EXPECT_TRUE(fs::is_directory(expected)) << "not recreated";
    // An unset variable is unset again rather than left empty, so later tests in this process see
    // the environment as it was.
    if (previous != nullptr)
        ::setenv("XDG_CACHE_HOME", kept.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}

TEST_F(PathsTest, UserPresetsCreatesTheWholeNesting) {
    const std::string id = paths::bundleId();
    EXPECT_EQ(paths::userPresetsDir(), appData.string() + "/presets/user");
    // The exact list shows both that one call makes all missing parents and that it makes nothing
    // beside them.
    EXPECT_EQ(tree(), (std::vector<std::string>{"lumivant", "lumivant/" + id, "lumivant/" + id + "/presets",
                                                "lumivant/" + id + "/presets/user"}));
}

TEST_F(PathsTest, EachWritableFolderIsCreatedOnEveryCall) {
    struct Case {
        std::string (*function)();
        std::string relative;
    };
    const Case cases[] = {
        {paths::logsDir, "logs"},           {paths::presetsDir, "presets"},
        {paths::userPresetsDir, "presets/user"}, {paths::importedPresetsDir, "presets/imported"},
        {paths::gpuCacheDir, "gpu_cache"},  {paths::catalogDir, "catalog/v1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        const fs::path expected = appData / c.relative;
        EXPECT_EQ(c.function(), expected.string());
        EXPECT_TRUE(fs::is_directory(expected));
        // Removes the whole application-data folder, not just the leaf, so the second call has to
        // rebuild the parents too.
        fs::remove_all(appData);
        EXPECT_EQ(c.function(), expected.string());
        EXPECT_TRUE(fs::is_directory(expected)) << "not recreated";
    }
}

TEST_F(PathsTest, FilePathsCreateTheFolderButNotTheFile) {
    struct Case {
        std::string (*function)();
        std::string relative;
    };
    const Case cases[] = {
        {paths::settingsFile, "settings.json"},
        {paths::lifecycleFile, "lifecycle.json"},
        {paths::favoritesFile, "favorites.json"},
        {paths::logFilePath, "logs/lumivant.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        // Without this the folder left by the previous case would satisfy the directory check
        // below.
        fs::remove_all(dataHome / "lumivant");
        const fs::path expected = appData / c.relative;
        EXPECT_EQ(c.function(), expected.string());
        EXPECT_TRUE(fs::is_directory(expected.parent_path()));
        EXPECT_FALSE(fs::exists(expected));
    }
    fs::remove_all(dataHome / "lumivant");
    paths::settingsFile();
    // The two entries are "lumivant" and the bundle-id folder inside it; a stray "logs" or
    // "presets" would make three.
    EXPECT_EQ(tree().size(), 2u) << "settingsFile must create only the application-data folder";
}

TEST_F(PathsTest, KernelCacheDirPrintsItsPathOnEveryCall) {
    // Capture ends before gpuCacheDir() is called below, so the text holds output of the two
    // kernelCacheDir() calls alone: the same path on two lines.
    testing::internal::CaptureStdout();
    const std::string first = paths::kernelCacheDir();
    const std::string second = paths::kernelCacheDir();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(first, paths::gpuCacheDir());
    EXPECT_EQ(out, first + "\n" + second + "\n");
}

TEST_F(PathsTest, BundlePathsFollowTheExecutableFolder) {
    // QCoreApplication keeps references to argc and argv, so they are locals that outlive app.
    // applicationDirPath() needs the application object to exist.
    int argc = 1;
    char name[] = "app_paths_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const std::string bundle = paths::bundleDir();
    EXPECT_EQ(bundle, QCoreApplication::applicationDirPath().toStdString());
    EXPECT_EQ(paths::resourcesDir(), bundle + "/Contents/Resources");
    EXPECT_EQ(paths::iccDir(), bundle + "/Contents/Resources/icc");
    EXPECT_EQ(paths::configDir(), bundle + "/Contents/Resources/config");
    EXPECT_EQ(paths::brandedPresetsDir(), bundle + "/Contents/Resources/branded_presets");
    EXPECT_EQ(paths::iccProfilePath("sRGB.icc"), bundle + "/Contents/Resources/icc/sRGB.icc");
    // rfind with start position 0 can match only at the beginning, so a result of 0 means "starts
    // with".
    EXPECT_EQ(paths::profileUpdaterPath().rfind(bundle + "/Contents/apps/", 0), 0u);

    // requiredDirs lists what is missing in the order resources, icc, config.
    const fs::path contents = fs::path(bundle) / "Contents";
    // The test creates this folder and deletes it at the end; stopping here keeps it from wiping a
    // bundle that was already there.
    ASSERT_FALSE(fs::exists(contents)) << "the test binary's folder must not hold a bundle";
    const std::string resources = paths::resourcesDir(), icc = paths::iccDir(), config = paths::configDir();
    EXPECT_EQ(paths::requiredDirs(), (std::vector<std::string>{resources, icc, config}));
    // Creating icc also creates its parent, the resources folder, so two names leave the list at
    // once.
    fs::create_directories(icc);
    EXPECT_EQ(paths::requiredDirs(), (std::vector<std::string>{config}));
    fs::create_directories(config);
    EXPECT_TRUE(paths::requiredDirs().empty());
    fs::remove_all(icc);
    EXPECT_EQ(paths::requiredDirs(), (std::vector<std::string>{icc}));
    fs::remove_all(contents);
}

TEST(Version, TextsOfThisBuild) {
    EXPECT_EQ(appVersionNumber(), "1.0.0");
    EXPECT_EQ(appVersionSuffix(), "-beta3");
    EXPECT_EQ(appVersionString(), "1.0.0-beta3");
    EXPECT_TRUE(isBetaVersion(appVersionString()));
    EXPECT_FALSE(isBetaVersion("1.0.0"));
    EXPECT_FALSE(isBetaVersion("1.0.0-Beta"));
    // Underscores become dots whatever the number of parts, and a text that already has dots comes
    // back unchanged.
    EXPECT_EQ(dottedVersionNumber("1_0_0"), "1.0.0");
    EXPECT_EQ(dottedVersionNumber("2_10_3_1"), "2.10.3.1");
    EXPECT_EQ(dottedVersionNumber("1.2.3"), "1.2.3");
}

TEST(Version, BuildStampIsEmptyUntilTheExecutableSetsIt) {
    // Only the executable's main() sets it (its start-up log line is checked by the start-up
    // process test); a library user that never sets it reads an empty stamp.
    if (!test::inFreshProcess()) return;
    // Must come before the first setBuildStamp: the stamp is shared by the whole process, which is
    // why this body needs a fresh one.
    EXPECT_EQ(buildStamp(), "");
    setBuildStamp("Wed 02/25/2026  7:04:09.57");
    EXPECT_EQ(buildStamp(), "Wed 02/25/2026  7:04:09.57");
    setBuildStamp("Thu 02/26/2026 17:00:00.01");
    // A second call replaces the stamp; the first one does not stick.
    EXPECT_EQ(buildStamp(), "Thu 02/26/2026 17:00:00.01");
}

TEST(Version, GeneratedBuildStampHasDateAndTimeToHundredths) {
    const fs::path out = test::makeTempDir("lumivant-stamp") / "BuildStamp.cpp";
    // CMake wants -D definitions before -P. The single quotes keep the shell from splitting paths
    // that contain blanks.
    const std::string command = std::string("'") + LUMIVANT_CMAKE_COMMAND + "' -DOUTPUT='" + out.string() + "' -P '" +
                                LUMIVANT_BUILD_STAMP_SCRIPT + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "Wed 02/25/2026  7:04:09.57": the hour is padded with a blank, not a zero.
    const std::regex form(R"(return "[A-Z][a-z]{2} \d{2}/\d{2}/\d{4} [ 12]\d:\d{2}:\d{2}\.\d{2}";)");
    // Searches instead of matching the whole text, since the return statement is one line within a
    // generated source file.
    EXPECT_TRUE(std::regex_search(text, form)) << text;
}

} // namespace
