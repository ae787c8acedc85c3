#pragma once
// Small helpers of the profile tests: files, LUT images and profile files.
#include "profiles/PayloadCodec.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace lumivant::test {

void writeText(const std::filesystem::path& path, const std::string& text);
std::string readText(const std::filesystem::path& path);

// A small square LUT image (PNG bytes) whose colours depend on `seed`, so LUTs differ.
ByteVector smallLutPng(int seed);

// Writes a film profile file with the given attributes and LUT bytes, through the tool's writer.
void writeFilmProfile(const std::filesystem::path& path,
                      const std::vector<std::pair<std::string, std::string>>& attributes,
                      const std::vector<ByteVector>& luts, const ByteVector& key);

} // namespace lumivant::test
