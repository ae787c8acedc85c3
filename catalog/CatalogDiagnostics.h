#pragma once
// The catalog's own diagnostic lines ("[CatalogManager] ...", "[CatalogDatabase] ..."): one line
// each on the standard error stream, flushed at once, never in the application log.
#include <string_view>

namespace lumivant {

void writeCatalogDiagnostic(std::string_view prefix, std::string_view message);

} // namespace lumivant
