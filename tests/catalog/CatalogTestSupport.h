#pragma once
// Catalogs in private temporary folders, and what the catalog tests read back from the files
// independently of the catalog's own code.
#include "catalog/CatalogRepository.h"
#include "state/EditSettings.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lumivant::test {

// A fresh catalog folder (not created yet: the catalog creates it).
inline std::filesystem::path freshCatalogFolder() { return makeTempDir("lumivant-catalog") / "catalog" / "v1"; }

inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string qtSha256Hex(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

// Every regular file below the folder.
inline std::vector<std::filesystem::path> filesBelow(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(folder)) {
        for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
            if (item.is_regular_file()) {
                files.push_back(item.path());
            }
        }
    }
    return files;
}

// An edit that differs from the defaults (and from one of another `exposure`).
inline EditSettings editWithExposure(int exposure) {
    EditSettings edit;
    edit.lum_raw.tone.exposure.value = exposure;
    return edit;
}

} // namespace lumivant::test
