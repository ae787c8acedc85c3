/*
 * Checks where a User puts its folders and databases, and how its flags decide which stores are
 * read-only. The fixture points XDG_DATA_HOME at a temporary folder before a test makes a User,
 * because the paths are derived from that variable.
 */
#include "profiles/User.h"
#include "profiles/src/camera/ProfileStorage.h"
#include "profiles/src/film/ProfileStorage.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace lumivant {
namespace {

using platform::User;

class UserTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = test::makeTempDir("user-data");
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }
    fs::path data;
};

TEST_F(UserTest, FoldersLieUnderTheUserDataFolder) {
    auto user = std::make_shared<User>("app.lumivant.desktop.v7", 14);
    const std::string folder = (data / "lumivant/app.lumivant.desktop.v7").string();
    EXPECT_EQ(user->userDataFolder(), folder);
    EXPECT_EQ(user->filmLutFolder(), folder + "/LUTs/film");
    // With true the user data folder is left out, which gives the form that profile records keep
    // in local_path.
    EXPECT_EQ(user->filmLutFolder(true), "/LUTs/film");
    EXPECT_EQ(user->filmLutCacheFolder(), folder + "/LUTs/film/cache");
    EXPECT_EQ(user->printLutFolder(), folder + "/LUTs/print");
    EXPECT_EQ(user->printLutFolder(true), "/LUTs/print");
    EXPECT_EQ(user->printLutCacheFolder(), folder + "/LUTs/print/cache");
    EXPECT_EQ(user->cameraLutFolder(), folder + "/LUTs/camera");
    EXPECT_EQ(user->cameraLutFolder(true), "/LUTs/camera");
    EXPECT_EQ(user->cameraLutCacheFolder(), folder + "/LUTs/camera/cache");
    EXPECT_EQ(user->filmProfileStorage().databasePath(), folder + "/film_profiles_1_4.db");
    EXPECT_EQ(user->printProfileStorage().databasePath(), folder + "/print_profiles_1_4.db");
    EXPECT_EQ(user->cameraProfileStorage().databasePath(), folder + "/camera_profile_1_4.db");
    // Works because the User was made by make_shared; one not owned by a shared_ptr would throw
    // here.
    EXPECT_EQ(user->shared_from_this(), user);
}

TEST_F(UserTest, FlagsChooseTheReadOnlyStores) {
    struct Case {
        int flags;
        bool filmReadOnly;
        bool cameraReadOnly;
    };
    // Bit 4 governs the film and print stores together and bit 8 the camera store. 14 is 8 + 4 +
    // 2, and its 2 changes nothing checked here.
    for (const Case c : {Case{14, true, true}, Case{4, true, false}, Case{8, false, true}, Case{0, false, false}}) {
        // An id of its own gives each case its own folder, so databases made by one case cannot
        // satisfy another.
        const std::string id = "flags" + std::to_string(c.flags);
        User user(id, c.flags);
        EXPECT_EQ(user.filmProfileStorage().isReadOnly(), c.filmReadOnly) << c.flags;
        EXPECT_EQ(user.printProfileStorage().isReadOnly(), c.filmReadOnly) << c.flags;
        EXPECT_EQ(user.cameraProfileStorage().isReadOnly(), c.cameraReadOnly) << c.flags;
        // Read-only stores leave a missing file missing; writable ones create it.
        fs::create_directories(user.userDataFolder());
        // Made once the folder exists, so that a missing database is due to the flags and not to a
        // missing folder.
        User again(id, c.flags);
        EXPECT_EQ(fs::exists(user.filmProfileStorage().databasePath()), !c.filmReadOnly) << c.flags;
        EXPECT_EQ(fs::exists(user.cameraProfileStorage().databasePath()), !c.cameraReadOnly) << c.flags;
    }
}

} // namespace
} // namespace lumivant
