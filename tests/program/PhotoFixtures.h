#pragma once
// Fixture images that look like photographs to the program: a sky ramp, a low sun that clips,
// hills and a house with hard edges, foliage texture and sensor noise. A seed varies the scene so
// that rows can tell their images apart.
#include <filesystem>

namespace lumivant::program {

// Writes an 8-bit sRGB JPEG (quality 92) of the scene; false when it cannot be written.
bool writePhotoJpeg(const std::filesystem::path& path, int width, int height, int seed);

// Embeds the ICC profile file in the JPEG (with the exiv2 tool); false when that failed.
bool embedIccProfile(const std::filesystem::path& jpeg, const std::filesystem::path& icc);

} // namespace lumivant::program
