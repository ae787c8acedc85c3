#pragma once
// The camera profile store: camera profiles with the vendor, model and format tables that
// describe them. The application only opens it (read-only); opened writable it creates its
// schema and fills in the id hash of rows that lack one.
#include <memory>
#include <string>

namespace SQLite {
class Database;
}

namespace lumivant::platform::camera {

class ProfileStorage {
public:
    static constexpr const char* kFileName = "camera_profile_1_4.db";
    static constexpr int kDbVersion = 1100;

    ProfileStorage(std::string storageFolder, bool readOnly);

    // Read-only stores open the file read-only; writable ones create it and its schema (once
    // per path and process). Throws SQLite::Exception.
    std::unique_ptr<SQLite::Database> makeStorage() const;

    bool isReadOnly() const { return readOnly_; }
    bool isTestMode() const { return testMode_; }
    const std::string& storageFolder() const { return storageFolder_; }
    const std::string& databasePath() const { return databasePath_; }

private:
    bool readOnly_;
    std::string storageFolder_;
    std::string databasePath_;
    bool testMode_;
};

} // namespace lumivant::platform::camera
