#pragma once
// Small helpers of the profile tests: files, LUT images and profile files.
#include "profiles/PayloadCodec.h"
#include "profiles/ProfileMetadata.h"

#include <cstdint>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
}

namespace lumivant::test {

void writeText(const std::filesystem::path& path, const std::string& text);
std::string readText(const std::filesystem::path& path);

// A small square LUT image (PNG bytes) whose colours depend on `seed`, so LUTs differ.
ByteVector smallLutPng(int seed);

// Writes a film profile file with the given attributes and LUT bytes, through the tool's writer.
void writeFilmProfile(const std::filesystem::path& path,
                      const std::vector<std::pair<std::string, std::string>>& attributes,
                      const std::vector<ByteVector>& luts, const ByteVector& key);

// Writes one row straight into a store's table, as another program (the updater) leaves it;
// `data` replaces the record's MessagePack when given.
void insertStoreRow(SQLite::Database& db, const ProfileMetadata& m, bool actual, bool published, bool video,
                    std::vector<std::uint8_t> data = {});

} // namespace lumivant::test
