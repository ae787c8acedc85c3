// The profile setters against a profile context of our own: a film store with one profile file
// and the registry's built-ins plus one print LUT.
#include "state/ProfileContext.h"
#include "state/EditSettingsDocument.h"
#include "state/State.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <map>

using namespace lumivant;

namespace {

// Both lists are public so that a test can change the store after the fixture has built it, for
// example add a film without a path or empty the print registry.
class FakeContext : public ProfileContext {
public:
    explicit FakeContext(std::string folder) : folder_(std::move(folder)) {}

    std::string userDataFolder() const override { return folder_; }
    std::string filmLutCacheFolder() const override { return folder_ + "/LUTs/film/cache"; }
    std::string printLutCacheFolder() const override { return folder_ + "/LUTs/print/cache"; }
    // Paths in the store begin with a slash and are relative to the user's folder. They are passed
    // on as stored, without a look at the disk, so a record can name a file that is not there.
    std::expected<FilmProfileRecord, Error> filmProfile(const std::string& id) const override {
        const auto found = films.find(id);
        if (found == films.end())
            return std::unexpected(Error(error_code::not_found, "Film profile has not been found..."));
        return FilmProfileRecord{found->first, found->second};
    }
    std::vector<PrintTransformEntry> printTransforms() const override { return prints; }

    std::map<std::string, std::string> films;
    // The first flag is true for the built-ins, which have no path. The third lines up with the
    // film's `normalize`; the second and fourth, equal in each row, go with compensate_paper and
    // cineon_print_space. For "linear" that gives normalize on and the other two off, and for
    // "cineon:film-log" the reverse. The last flag says whether a parse cache is used.
    std::vector<PrintTransformEntry> prints{
        {"linear", "Linear", "", true, false, true, false, true},
        {"cineon:film-log", "Cineon Film Log", "", true, true, false, true, true},
        {"kodak:endura-glossy:paper", "Kodak Endura Glossy Paper", "", true, false, false, false, true},
        {"print:warm", "Warm Print", "/LUTs/print/warm.xmp", false, true, false, true, true},
        {"print:cool", "Cool Print", "/LUTs/print/cool.xmp", false, false, true, false, false}, // no parse cache
    };

private:
    std::string folder_;
};

class ProfileSetters : public ::testing::Test {
protected:
    // Only portra.xmp is created on disk. "missing-file" is known to the store but has no file,
    // which separates a failed lookup from a missing file. The temporary stream closes at the end
    // of its statement, so the file is complete before a test looks for it.
    void SetUp() override {
        folder = test::makeTempDir("profile-setters").string();
        std::filesystem::create_directories(folder + "/LUTs/film");
        std::ofstream(folder + "/LUTs/film/portra.xmp") << "profile";
        context = std::make_unique<FakeContext>(folder);
        context->films["portra"] = "/LUTs/film/portra.xmp";
        context->films["missing-file"] = "/LUTs/film/none.xmp";
    }
    std::string folder;
    std::unique_ptr<FakeContext> context;
};

// The reference keeps the path in two parts, the user's folder and the local path below it, and
// is_exist tells whether the joined path is a file.
TEST_F(ProfileSetters, FilmProfileResolvesInTheStore) {
    State state;
    EXPECT_TRUE(State::setFilmProfile(state, "portra", *context).ok());
    const auto& ref = state.film.profile;
    EXPECT_EQ(ref.id, "portra");
    EXPECT_EQ(ref.id_hash, fnv1a_hash("portra"));
    EXPECT_EQ(ref.local_path, "/LUTs/film/portra.xmp");
    EXPECT_EQ(ref.storage_dir_path, folder);
    EXPECT_EQ(ref.cache_dir_path, folder + "/LUTs/film/cache");
    EXPECT_TRUE(ref.is_exist);

    // A registered film whose file is absent is still a success for the setter; only is_exist
    // reports it.
    EXPECT_TRUE(State::setFilmProfile(state, "missing-file", *context).ok());
    EXPECT_FALSE(state.film.profile.is_exist);

    // Without a path the reference names the storage folder itself, which is no profile file.
    context->films["no-path"] = "";
    EXPECT_TRUE(State::setFilmProfile(state, "no-path", *context).ok());
    EXPECT_FALSE(state.film.profile.is_exist);
}

// The id and the storage folder are in place even though the lookup fails, so a caller that
// ignores the error still has the chosen id. The local path stays empty because no record supplied
// one.
TEST_F(ProfileSetters, UnknownFilmIdReturnsTheStoresErrorAndKeepsTheId) {
    State state;
    const Error error = State::setFilmProfile(state, "no-such-film", *context);
    EXPECT_EQ(error.value(), 602);
    EXPECT_EQ(error.message(), "Film profile has not been found...");
    EXPECT_EQ(state.film.profile.id, "no-such-film");
    EXPECT_EQ(state.film.profile.storage_dir_path, folder);
    EXPECT_TRUE(state.film.profile.local_path.empty());
}

// With the print section off, the id is stored but its own switches are not used. The first two
// ids carry the opposite of the linear values and the third is not in the registry, yet all give
// the same result.
TEST_F(ProfileSetters, DisabledPrintTakesTheLinearSwitchesWhateverTheId) {
    for (const char* id : {"print:warm", "cineon:film-log", "unknown"}) {
        // A new state for each id, with the three switches set against the linear values, so each
        // of them has to be written by the setter.
        State state;
        state.print_options.enabled = false;
        state.film.compensate_paper = true;
        state.film.profile.normalize = false;
        state.print_options.cineon_print_space = true;
        EXPECT_TRUE(State::setPrintProfile(state, id, *context).ok());
        EXPECT_FALSE(state.film.compensate_paper) << id;
        EXPECT_TRUE(state.film.profile.normalize) << id;
        EXPECT_FALSE(state.print_options.cineon_print_space) << id;
        EXPECT_EQ(state.print_options.print_media.profile.id, id);
    }
}

// The old path and flag stand for a LUT chosen earlier. A built-in has no file, so both must be
// cleared, and the id hash becomes the largest 64-bit value instead of the hash of the id.
TEST_F(ProfileSetters, BuiltInPrintKeepsOnlyTheId) {
    State state;
    state.print_options.print_media.profile.local_path = "/old";
    state.print_options.print_media.profile.is_exist = true;
    EXPECT_TRUE(State::setPrintProfile(state, "cineon:film-log", *context).ok());
    const auto& ref = state.print_options.print_media.profile;
    EXPECT_EQ(ref.id, "cineon:film-log");
    EXPECT_FALSE(ref.is_exist);
    EXPECT_EQ(ref.id_hash, std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(ref.local_path.empty());
    EXPECT_TRUE(state.film.compensate_paper);
    EXPECT_FALSE(state.film.profile.normalize);
    EXPECT_TRUE(state.print_options.cineon_print_space);
}

// is_exist becomes true here although the fixture creates no print file, so for a LUT entry it
// follows from the registry and not from a check of the disk, unlike for a film profile.
TEST_F(ProfileSetters, PrintLutEntryFillsTheReference) {
    State state;
    EXPECT_TRUE(State::setPrintProfile(state, "print:warm", *context).ok());
    const auto& ref = state.print_options.print_media.profile;
    EXPECT_TRUE(ref.is_exist);
    EXPECT_EQ(ref.local_path, "/LUTs/print/warm.xmp");
    EXPECT_EQ(ref.storage_dir_path, folder);
    EXPECT_EQ(ref.cache_dir_path, folder + "/LUTs/print/cache");
    EXPECT_EQ(ref.id_hash, fnv1a_hash("print:warm"));

    // The LUT lies in the user's folder whether or not its parse is cached; only the cache
    // folder follows the entry's flag.
    EXPECT_TRUE(State::setPrintProfile(state, "print:cool", *context).ok());
    // `ref` is bound to the state, so it shows the result of each later call. The full path is the
    // storage folder followed by the local path.
    EXPECT_EQ(ref.full_path(), folder + "/LUTs/print/cool.xmp");
    EXPECT_EQ(ref.storage_dir_path, folder);
    EXPECT_EQ(ref.cache_dir_path, "");
    EXPECT_TRUE(ref.is_exist);
    // Back to the first LUT, so that the checks after the next call have a known path to compare
    // with.
    EXPECT_TRUE(State::setPrintProfile(state, "print:warm", *context).ok());

    // An id that the registry lacks is no error. It clears is_exist but leaves the path of the LUT
    // chosen before, so is_exist has to be consulted before the path is used.
    EXPECT_TRUE(State::setPrintProfile(state, "not-in-registry", *context).ok());
    EXPECT_FALSE(state.print_options.print_media.profile.is_exist);
    EXPECT_EQ(state.print_options.print_media.profile.local_path, "/LUTs/print/warm.xmp");
}

// The linear switches do not depend on the registry having a "linear" entry; with an empty list
// the setter still applies them.
TEST_F(ProfileSetters, EmptyRegistryFallsBackToLinear) {
    context->prints.clear();
    State state;
    state.print_options.enabled = false;
    state.film.compensate_paper = true;
    EXPECT_TRUE(State::setPrintProfile(state, "anything", *context).ok());
    EXPECT_FALSE(state.film.compensate_paper);
    EXPECT_TRUE(state.film.profile.normalize);
}

TEST_F(ProfileSetters, ClearProfilePathsKeepsLocalPaths) {
    State state;
    // An assertion that stops the test, because the local path checked at the end comes from this
    // call.
    ASSERT_TRUE(State::setFilmProfile(state, "portra", *context).ok());
    state.input.camera.profile.cache_dir_path = "/c";
    state.input.camera.profile.storage_dir_path = "/s";
    state.input.camera.profile.local_path = "/cam.xmp";
    State::clearProfilePaths(state);
    for (const auto* ref : {&state.film.profile, &state.print_options.print_media.profile, &state.input.camera.profile}) {
        EXPECT_TRUE(ref->cache_dir_path.empty());
        EXPECT_TRUE(ref->storage_dir_path.empty());
    }
    EXPECT_EQ(state.film.profile.local_path, "/LUTs/film/portra.xmp");
    EXPECT_EQ(state.input.camera.profile.local_path, "/cam.xmp");
}

// A path is dropped when ".." is a whole component, when it starts with two slashes or when it
// holds a backslash. Two dots inside a file name are no reason: "/LUTs/film/a..b.xmp" stays.
TEST(OutsideProfiles, FoldersClearedAndEscapingLocalPathsDropped) {
    installProfileCatalogue(nullptr);
    struct Case {
        const char* localPath;
        bool kept;
    };
    const Case cases[] = {{"/LUTs/film/a.xmp", true}, {"/LUTs/../../etc/passwd", false}, {"..", false},
                          {"//host/share/a", false}, {"/LUTs\\a", false}, {"/LUTs/film/a..b.xmp", true}};
    for (const Case& c : cases) {
        // The folders and the flag are filled in first, as a document from elsewhere might have
        // them. They are reset even when the local path is kept, since no catalogue is installed
        // to supply new ones.
        State state;
        state.film.profile.local_path = c.localPath;
        state.film.profile.storage_dir_path = "/etc";
        state.film.profile.cache_dir_path = "/tmp";
        state.film.profile.is_exist = true;
        State::resolveOutsideProfiles(state);
        EXPECT_EQ(state.film.profile.local_path.empty(), !c.kept) << c.localPath;
        EXPECT_TRUE(state.film.profile.storage_dir_path.empty());
        EXPECT_FALSE(state.film.profile.is_exist);
    }
}

// Reading a stored edit goes through the same resolution, so folders and file flags in the
// document do not reach the state. The id survives, and so does the print path, which stays below
// the user's folder.
TEST(OutsideProfiles, StoredEditsAreResolvedAgain) {
    installProfileCatalogue(nullptr);
    EditSettings edit;
    edit.state.film.profile.id = "portra";
    edit.state.film.profile.local_path = "/../../home/other/.ssh/id_rsa";
    edit.state.film.profile.storage_dir_path = "/home/other";
    edit.state.input.camera.profile.cache_dir_path = "/home/other/cache";
    edit.state.print_options.print_media.profile.local_path = "/LUTs/print/p.xmp";
    edit.state.print_options.print_media.profile.is_exist = true;
    const auto read = tryReadEditSettingsDocument(writeEditSettingsDocument(edit));
    // Stops the test when the read failed, since the lines below dereference the result.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->state.film.profile.id, "portra");
    EXPECT_TRUE(read->state.film.profile.local_path.empty());
    EXPECT_TRUE(read->state.film.profile.storage_dir_path.empty());
    EXPECT_TRUE(read->state.input.camera.profile.cache_dir_path.empty());
    EXPECT_EQ(read->state.print_options.print_media.profile.local_path, "/LUTs/print/p.xmp");
    EXPECT_FALSE(read->state.print_options.print_media.profile.is_exist);
}

} // namespace
