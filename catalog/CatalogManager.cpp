#include "catalog/CatalogManager.h"

#include "app/WholeFileWrite.h"

#include "catalog/BlobStore.h"
#include "catalog/CatalogDatabase.h"
#include "catalog/CatalogDiagnostics.h"
#include "catalog/ClosedCatalogNotice.h"
#include "catalog/DamagedCatalogFiles.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace lumivant {

namespace {
constexpr std::string_view kCatalogManagerTag = "[CatalogManager] ";
}

CatalogManager::CatalogManager(const std::string& catalogFolder) {
    std::string databasePath = catalogFolder + "/catalog.db";
    try {
        catalogPath_ = catalogFolder;
        writeCatalogDiagnostic(kCatalogManagerTag, "Catalog path: " + catalogPath_);
        std::filesystem::create_directories(catalogPath_);
        writeCatalogDiagnostic(kCatalogManagerTag, "Opening database: " + databasePath);
        try {
            database_ = std::make_unique<CatalogDatabase>(databasePath);
        } catch (const DamagedCatalog& damage) {
            // Nothing of it can be used: kept under a dated name, and the ratings and edits of this
            // session go to a fresh catalog instead of nowhere.
            writeCatalogDiagnostic(kCatalogManagerTag, std::string("Damaged: ") + damage.what());
            const std::string aside = setAsideDamagedCatalog(databasePath);
            writeCatalogDiagnostic(kCatalogManagerTag, "Set aside as: " + aside);
            database_ = std::make_unique<CatalogDatabase>(databasePath);
            reportSetAsideCatalog(databasePath, aside, damage.what());
        }
        writeCatalogDiagnostic(kCatalogManagerTag, "Database opened successfully");
        editStore_ = std::make_unique<BlobStore>(catalogPath_ + "/blobs/edit_states");
        previewStore_ = std::make_unique<BlobStore>(catalogPath_ + "/blobs/previews");
        // What saves killed halfway left behind (blobs, and the kept writes of an exit beside the
        // catalog); nothing else in the folders is touched.
        if (const std::size_t removed = editStore_->removeStaleTemporaries() + previewStore_->removeStaleTemporaries() +
                                        removeLeftBehind(catalogPath_, writerTemporaries());
            removed > 0) {
            writeCatalogDiagnostic(kCatalogManagerTag, "Removed " + std::to_string(removed) + " unfinished blob files");
        }
        writeCatalogDiagnostic(kCatalogManagerTag, "Blob storage initialized");
    } catch (const std::exception& e) {
        writeCatalogDiagnostic(kCatalogManagerTag, std::string("ERROR initializing: ") + e.what());
        database_.reset();
        reportClosedCatalog(databasePath, e.what());
    }
}

CatalogManager::~CatalogManager() = default;

} // namespace lumivant
