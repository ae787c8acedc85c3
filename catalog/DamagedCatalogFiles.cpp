#include "catalog/DamagedCatalogFiles.h"

#include <filesystem>
#include <system_error>

namespace lumivant {

namespace {

// SQLite's companion files of a database, by the suffix of their names.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

bool taken(const std::string& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

} // namespace

std::string damagedCatalogName(const std::string& databasePath, std::time_t when, int attempt) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // Appended piece by piece: GCC 12 reports a false overlap (-Wrestrict) for a literal put
    // before a temporary string.
    std::string name = databasePath;
    name += ".damaged-";
    name += stamp;
    if (attempt > 1) {
        name += '-';
        name += std::to_string(attempt);
    }
    return name;
}

std::string setAsideDamagedCatalog(const std::string& databasePath) {
    const std::time_t now = std::time(nullptr);
    std::string aside;
    for (int attempt = 1;; ++attempt) {
        aside = damagedCatalogName(databasePath, now, attempt);
        bool free = !taken(aside);
        for (const char* suffix : kCompanions) {
            free = free && !taken(aside + suffix);
        }
        if (free) {
            break;
        }
    }
    std::filesystem::rename(databasePath, aside);
    for (const char* suffix : kCompanions) {
        if (taken(databasePath + suffix)) {
            std::filesystem::rename(databasePath + suffix, aside + suffix);
        }
    }
    return aside;
}

} // namespace lumivant
