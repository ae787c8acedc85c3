// The profile set the session's test processes start with: the same as an installation gives, and
// each process's own.
#include "InstalledProfileSet.h"

#include "profiles/detail/XmpProfileFile.h"
#include "profiles/src/film/ProfileStorage.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace lumivant {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Every folder and file below `folder`; the stores by the records they hand out, the other files
// by their bytes.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).generic_string();
        // A store's bytes are left out, since two databases with equal records can differ in their
        // bytes; here only its presence under that name counts.
        contents[name] = entry.is_directory() ? "folder" : entry.path().extension() == ".db" ? "store" : bytesOf(entry.path());
    }
    // The store is a temporary of the call, closed again once its records are dumped. A record
    // that cannot be read puts its error message in the array, so it shows as a difference and is
    // not dropped.
    const auto records = [&](platform::detail::MLutProfileStorage&& store) {
        nlohmann::json all = nlohmann::json::array();
        for (const std::string& id : store.list()) {
            const auto record = store.getProfile(id, -1);
            all.push_back(record ? nlohmann::json(*record) : nlohmann::json(record.error().message()));
        }
        return all.dump(1);
    };
    contents["film records"] = records(platform::film::ProfileStorage(folder.string(), true));
    contents["print records"] = records(platform::print::ProfileStorage(folder.string(), true));
    return contents;
}

// One folder is installed directly, the other is laid from the shared folder, which an earlier
// process of the same program may have made.
TEST(InstalledProfileSet, ALaidSetHoldsWhatAnInstallationLeaves) {
    const fs::path installed = test::makeTempDir("installed");
    ASSERT_TRUE(tools::installProfileSet(LUMIVANT_FILM_PROFILES_DIR, installed.string()).ok());
    const fs::path laid = test::makeTempDir("laid");
    const Error error = test::layInstalledProfileSet(LUMIVANT_FILM_PROFILES_DIR, laid.string());
    ASSERT_TRUE(error.ok()) << error.message();

    const auto expected = contentsOf(installed);
    // The size is the length of the JSON text, not a number of records: an empty store dumps as
    // "[]", 2 characters, so two equally empty folders do not pass.
    ASSERT_GT(expected.at("film records").size(), 100u) << "the set holds film profiles";
    EXPECT_TRUE(contentsOf(laid) == expected) << "the laid folder differs from the installed one";
}

// A test that writes its stores or replaces a profile file changes nothing another process lays.
TEST(InstalledProfileSet, EachUserFolderIsItsOwn) {
    const fs::path first = test::makeTempDir("first");
    ASSERT_TRUE(test::layInstalledProfileSet(LUMIVANT_FILM_PROFILES_DIR, first.string()).ok());
    const auto laidBefore = contentsOf(first);
    const fs::path film = first / "LUTs/film/adox-color-implosion-100.xmp";
    ASSERT_TRUE(fs::is_regular_file(film));
    // Read before the changes below: the laid film file can be a hard link, through the shared
    // folder, to this very file.
    const std::string setFile = bytesOf(fs::path(LUMIVANT_FILM_PROFILES_DIR) / "film/adox-color-implosion-100.xmp");

    // Deleting in place is allowed here because each user folder has copies of the stores, not
    // links.
    for (const char* store : {platform::film::ProfileStorage::kFileName, platform::print::ProfileStorage::kFileName}) {
        SQLite::Database((first / store).string(), SQLite::OPEN_READWRITE).exec("DELETE FROM profiles");
    }
    // The replacement must go by renaming; writing into the linked file would change it under its
    // other names too.
    lumivant::detail::writeFileAtomically(film.string(), "changed");
    // Removing takes away this folder's name for the file; the other links keep its contents.
    fs::remove(first / "LUTs/print/lumivant-glossy-paper.xmp");

    // The key is unchanged, so this lays the same shared folder as the first call, where a leaked
    // change would show.
    const fs::path second = test::makeTempDir("second");
    ASSERT_TRUE(test::layInstalledProfileSet(LUMIVANT_FILM_PROFILES_DIR, second.string()).ok());
    EXPECT_TRUE(contentsOf(second) == laidBefore) << "another folder's changes reached a new one";
    EXPECT_EQ(bytesOf(fs::path(LUMIVANT_FILM_PROFILES_DIR) / "film/adox-color-implosion-100.xmp"), setFile);
}

} // namespace
} // namespace lumivant
