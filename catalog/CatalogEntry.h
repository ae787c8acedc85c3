#pragma once
// One image of the catalog, as its lookups hand it around.
#include <cstdint>
#include <string>

namespace lumivant {

struct CatalogEntry {
    std::int64_t id = 0;
    std::string path; // the image file, as the catalog stores it
};

} // namespace lumivant
