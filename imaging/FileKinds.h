#pragma once
// Classification of image paths by their file-name extension.
#include <string>
#include <vector>

namespace lumivant {

// Which loader a path goes to. The editing session stores the kind plus one as its
// renderer mode (1 raster, 2 raw, 3 platform raw).
enum ImageFileKind : int {
    kRasterFileKind = 0,      // JPEG, TIFF, PNG and every path that is not a camera raw file
    kRawFileKind = 1,         // camera raw, decoded by the raw-processing library
    kPlatformRawFileKind = 2, // camera raw, decoded by the platform's own raw decoder
};

// Lower-case extensions without the dot, built once and never changed.
const std::vector<std::string>& rasterFileExtensions();
const std::vector<std::string>& rawFileExtensions();
const std::vector<std::string>& supportedFileExtensions(); // raster list, then raw list

bool isRasterFile(const std::string& path);
bool isRawFile(const std::string& path);
bool isSupportedFile(const std::string& path);
bool isDngFile(const std::string& path);

// The paths for which isSupportedFile holds, in their order.
std::vector<std::string> filterSupportedFiles(const std::vector<std::string>& paths);

// Raster (0) for every non-raw path, platform raw (2) only where the platform has a raw
// decoder that the preferences select, raw (1) otherwise.
ImageFileKind imageFileKind(const std::string& path);

} // namespace lumivant
