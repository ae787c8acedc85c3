#pragma once
// The editing session's services from above it: the product's default film state and the
// catalog's stored edits. Start-up installs them over the application-wide catalog:
//
//   SessionServices::install(sessionServicesOver([]() -> const CatalogRepository& {
//       return CatalogRepository::instance(); }));
#include "session/SessionServices.h"

#include <functional>

namespace lumivant {

class CatalogRepository;

// Every look-up asks `catalog` for the repository at the moment it runs, so the catalog is made
// at its first use, not when the hooks are installed.
SessionServiceHooks sessionServicesOver(std::function<const CatalogRepository&()> catalog);

} // namespace lumivant
