#pragma once
// The Exif facts shown about an image file (metadata dialog, status bars), already formatted.
// An empty text or a 0 means the file does not hold the value.
#include <cstdint>
#include <string>

namespace lumivant {

struct ImageMetadata {
    std::string make{};             // Exif.Image.Make
    std::string model{};            // Exif.Image.Model
    std::string lens{};             // Exif.Photo.LensModel
    std::string dateTimeOriginal{}; // as stored: "YYYY:MM:DD HH:MM:SS"
    std::int32_t iso = 0;           // first ISO speed rating
    std::string fNumber{};          // "f/2.8"
    std::string exposureTime{};     // "1/250" or "2.5s"
    std::int32_t focalLength = 0;   // whole millimetres

    bool operator==(const ImageMetadata&) const = default;
};

} // namespace lumivant
