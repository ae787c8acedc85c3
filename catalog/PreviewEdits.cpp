/*
 * Resolves a path to its catalog entry and the entry's id to its stored edit, and registers that
 * two-step search as the preview loader's lookup.
 */
#include "catalog/PreviewEdits.h"

#include "catalog/CatalogRepository.h"
#include "imaging/StoredEditLookup.h"
#include "state/EditSettings.h"

namespace lumivant {

std::optional<EditSettings> storedEditInCatalog(const CatalogRepository& repository, const std::string& path) {
    const std::optional<CatalogEntry> entry = repository.findEntryByPath(path);
    if (!entry) {
        return std::nullopt;
    }
    return repository.loadEntryEdit(entry->entryId);
}

void installCatalogEditLookup(const CatalogRepository& repository) {
    installStoredEditLookup([&repository](const std::string& path) { return storedEditInCatalog(repository, path); });
}

void installApplicationCatalogEditLookup() {
    // instance() is called inside the lambda, so it runs at each lookup and not at installation.
    installStoredEditLookup(
        [](const std::string& path) { return storedEditInCatalog(CatalogRepository::instance(), path); });
}

} // namespace lumivant
