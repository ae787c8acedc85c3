#include "catalog/CatalogDiagnostics.h"

#include <iostream>
#include <string>

namespace lumivant {

void writeCatalogDiagnostic(std::string_view prefix, std::string_view message) {
    // One write per line, so lines of several threads do not interleave.
    std::string line;
    line.reserve(prefix.size() + message.size() + 1);
    line.append(prefix).append(message).push_back('\n');
    std::cerr << line << std::flush;
}

} // namespace lumivant
