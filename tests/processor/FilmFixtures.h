#pragma once
// Fixtures of the film pipeline tests: States with chosen built flags, textures from host
// pixels and back, profile files with chosen LUTs, and a photo-like test image.
#include "gpu/TextureHolder.h"
#include "profiles/PayloadCodec.h"
#include "state/State.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumivant::test {

using Rgb3 = std::array<float, 3>;
using Rgba = std::array<float, 4>;

// Every section's built flag clear.
State nothingBuilt();

std::vector<float> randomPixels(std::uint64_t width, std::uint64_t height, unsigned seed);
std::shared_ptr<TextureHolder> upload(const std::vector<float>& rgba, std::uint64_t width, std::uint64_t height);
std::vector<float> download(const std::shared_ptr<TextureHolder>& texture);
std::shared_ptr<TextureHolder> blankTexture(std::uint64_t width, std::uint64_t height);

// RGBA pixels made by a function of the pixel's column and row, and one pixel of such a list.
std::vector<float> pixelsOf(std::uint64_t width, std::uint64_t height,
                            const std::function<Rgba(std::uint64_t x, std::uint64_t y)>& pixel);
Rgba pixelAt(const std::vector<float>& rgba, std::uint64_t width, std::uint64_t x, std::uint64_t y);

// A film profile file whose LUT payloads are the given transforms (64 points per axis).
void writeFilmProfileFile(const std::filesystem::path& path, const std::vector<std::function<Rgb3(const Rgb3&)>>& luts);
// A film profile file whose LUT payloads are the given encoded images, as they stand.
void writeFilmProfileImages(const std::filesystem::path& path, const std::vector<ByteVector>& images);
// A camera profile file whose one payload is the given bytes.
void writeCameraProfilePayload(const std::filesystem::path& path, const ByteVector& payload);
void writeCameraProfileFile(const std::filesystem::path& path, const std::function<Rgb3(const Rgb3&)>& lut);

// Points a profile reference at a file: storage folder (with trailing '/') plus file name.
void pointAt(states::CLutFile& reference, const std::filesystem::path& file, const std::filesystem::path& cacheDir);

// A photo-like RGBA float image: a 6 x 4 colour chart, grey and hue ramps and skin tones over a
// soft vignette-lit background.
std::vector<float> photoLikeImage(int width, int height);
void writePng(const std::filesystem::path& path, const std::vector<float>& rgba, int width, int height);

} // namespace lumivant::test
