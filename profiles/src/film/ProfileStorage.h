#pragma once
// The film and print profile stores: one SQLite file each in the user data folder, written by
// the profile updater, read by the application. A store lists the profile ids it can offer and
// hands out their metadata. Opened writable (the updater's mode) it keeps its rows in step
// with the profile files on disk at construction and accepts `update`: the expand data a row
// lacks is read from its profile file, or asked of the writer's `ExpandReader` when it already
// knows what the file holds (the updater installing its own set parses no file again).
//
// Every query binds its values; read-only stores open their file read-only, so a missing store
// file stays missing. A store never throws to its callers.
#include "gpu/Error.h"
#include "profiles/ProfileMetadata.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace lumivant::platform {

// What a profile file holds of the expand stage: its blending mode and impact.
struct ExpandData {
    std::int32_t mode = 0;
    float impact = 1.0f;
};
// The expand data of the profile file at a path; nothing when it cannot be told. An empty reader
// reads the file itself (`readExpandData`).
using ExpandReader = std::function<std::optional<ExpandData>(const std::string& path)>;
// Parses the profile file at `path` (no key, no cache): its attributes, with the reader's defaults.
std::optional<ExpandData> readExpandData(const std::string& path);

namespace detail {

class MLutProfileStorage {
public:
    static constexpr std::int32_t kDbVersion = 1100;
    static constexpr const char* kTestModeVariable = "LUMIVANT_TEST_MODE_PROFILES";

    virtual ~MLutProfileStorage();

    // The listable ids (actual, video-enabled, published unless in test mode), each once, in
    // ascending byte order. A database failure is logged and yields what was read before it.
    std::vector<std::string> list();
    // The same, with a database failure as an Error (400).
    std::expected<std::vector<std::string>, Error> listIds();

    // The highest actual revision of the profile with data version >= minDbVersion.
    // 602 "Film profile has not been found..." when there is none; 400 with the database's
    // message on a database or decoding failure; 605 when its local_path is empty or leads out
    // of the store's LUT folder, textually or through symbolic links (resolveLocalPath; the
    // returned local_path is normalised).
    std::expected<ProfileMetadata, Error> getProfile(const std::string& id, std::int32_t minDbVersion);
    // getProfile without the store lock, by the FNV-1a hash of the id.
    std::expected<ProfileMetadata, Error> get(std::uint64_t idHash, std::int32_t minDbVersion);

    // Writes one profile on `db` (604 "Profile db is read only" on a read-only store). Skipped
    // (code 0) when the stored revision is current, its data layout too, its published flag
    // unchanged and `force` clear.
    Error update(SQLite::Database& db, const ProfileMetadata& metadata, bool force);

    // A connection to the store's file: read-only stores open it read-only, writable ones
    // read-write (creating the file) and, with `synchronise`, create missing tables and
    // indices once per path and process. Throws SQLite::Exception.
    std::unique_ptr<SQLite::Database> makeStorage(bool synchronise) const;

    bool isReadOnly() const { return readOnly_; }
    bool isTestMode() const { return testMode_; }
    const std::string& storageFolder() const { return storageFolder_; }
    const std::string& databasePath() const { return databasePath_; }
    // The folder, relative to the storage folder, that every profile file of this store lies in.
    const std::string& lutFolder() const { return lutFolder_; }

protected:
    MLutProfileStorage(std::string storageFolder, bool readOnly, std::string fileName, std::string lutFolder,
                       ExpandReader expandReader);

private:
    std::expected<ProfileMetadata, Error> getOn(SQLite::Database& db, std::uint64_t idHash, std::int32_t minDbVersion) const;
    void renumber(SQLite::Database& db) const;
    void refresh();

    bool readOnly_;
    bool testMode_;
    std::string storageFolder_;
    std::string fileName_;
    std::string databasePath_;
    std::string lutFolder_;
    bool videoOnly_ = true;
    ExpandReader expandReader_;
    std::mutex mutex_;
};

} // namespace detail

namespace film {
class ProfileStorage : public detail::MLutProfileStorage {
public:
    static constexpr const char* kFileName = "film_profiles_1_4.db";
    ProfileStorage(std::string storageFolder, bool readOnly, ExpandReader expandReader = {});
};
} // namespace film

namespace print {
class ProfileStorage : public detail::MLutProfileStorage {
public:
    static constexpr const char* kFileName = "print_profiles_1_4.db";
    ProfileStorage(std::string storageFolder, bool readOnly, ExpandReader expandReader = {});
};
} // namespace print

} // namespace lumivant::platform
