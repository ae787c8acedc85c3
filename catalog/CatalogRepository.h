#pragma once
// The application's catalog of image entries and their stored edits.
//
// Only the two lookups the preview loader needs exist so far, and in this build they answer
// "no entry" and "no edit": the catalog's database is not built yet, so no file has a stored
// edit. Tests derive from the repository to provide entries and edits of their own.
#include "catalog/CatalogEntry.h"

#include <optional>
#include <string>

struct EditSettings;

namespace lumivant {

class CatalogRepository {
public:
    virtual ~CatalogRepository();
    CatalogRepository(const CatalogRepository&) = delete;
    CatalogRepository& operator=(const CatalogRepository&) = delete;

    // The application-wide repository, made on first use and kept for the life of the process.
    static CatalogRepository& instance();

    // The entry whose path equals the given one exactly; empty when there is none. Any thread.
    virtual std::optional<CatalogEntry> findEntryByPath(const std::string& path) const;

    // The entry's stored edit; empty when it has none or it cannot be read. Any thread.
    virtual std::optional<EditSettings> loadEntryEdit(const CatalogEntry& entry) const;

protected:
    CatalogRepository() = default;
};

} // namespace lumivant
