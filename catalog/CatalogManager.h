#pragma once
// The catalog's files: the database "catalog.db" and the two blob stores (edit states and
// previews) in one catalog folder. A database file that is no catalog (DamagedCatalog) is set
// aside under a dated name and a fresh one started, the user told where the old one is; a catalog
// that fails to open otherwise stays closed for the life of the manager: `database()` is null and
// the failure has been reported (ClosedCatalogNotice.h).
#include <memory>
#include <string>

namespace lumivant {

class BlobStore;
class CatalogDatabase;

class CatalogManager {
public:
    // Opens the catalog in the folder (created when missing). Never throws: a failure is written
    // to the standard error stream, logged and told to the user, and leaves the catalog closed.
    explicit CatalogManager(const std::string& catalogFolder);
    ~CatalogManager();
    CatalogManager(const CatalogManager&) = delete;
    CatalogManager& operator=(const CatalogManager&) = delete;

    // Null when the catalog is closed; the stores then need not exist either.
    CatalogDatabase* database() const { return database_.get(); }
    const BlobStore& editStore() const { return *editStore_; }
    const BlobStore& previewStore() const { return *previewStore_; }
    const std::string& catalogPath() const { return catalogPath_; }

private:
    // Destroyed in reverse: the path, the preview store, the edit store, the database last.
    std::unique_ptr<CatalogDatabase> database_;
    std::unique_ptr<BlobStore> editStore_;
    std::unique_ptr<BlobStore> previewStore_;
    std::string catalogPath_;
};

} // namespace lumivant
