#pragma once
// The catalog as the preview loader's source of stored edits (imaging/StoredEditLookup.h).
// Start-up installs the application-wide repository, opened by the first lookup:
//
//   installApplicationCatalogEditLookup();
#include <optional>
#include <string>

struct EditSettings;

namespace lumivant {

class CatalogRepository;

// The stored edit of the file's catalog entry; empty when the file has no entry or the entry no
// readable edit.
std::optional<EditSettings> storedEditInCatalog(const CatalogRepository& repository, const std::string& path);

// Makes preview loads without an edit of their own look up stored edits in `repository`, which
// must outlive them (the application-wide one does).
void installCatalogEditLookup(const CatalogRepository& repository);

// The same over the application-wide repository (CatalogRepository::instance()), which the first
// lookup opens (any thread): installing it opens no database before the first window.
void installApplicationCatalogEditLookup();

} // namespace lumivant
