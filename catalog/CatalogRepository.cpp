#include "catalog/CatalogRepository.h"

#include "state/EditSettings.h"

namespace lumivant {

CatalogRepository::~CatalogRepository() = default;

CatalogRepository& CatalogRepository::instance() {
    static CatalogRepository repository;
    return repository;
}

std::optional<CatalogEntry> CatalogRepository::findEntryByPath(const std::string&) const { return std::nullopt; }

std::optional<EditSettings> CatalogRepository::loadEntryEdit(const CatalogEntry&) const { return std::nullopt; }

} // namespace lumivant
