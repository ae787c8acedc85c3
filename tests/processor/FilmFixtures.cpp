/*
 * Builds the inputs and reads back the outputs that film-processing tests share: states, GPU
 * textures, pixel buffers, profile files and a synthetic picture. Pixels travel as flat float
 * vectors in row order, four values per pixel, so randomPixels, pixelsOf and photoLikeImage can
 * feed upload, and what download returns suits pixelAt and writePng. The profile writers gather
 * attributes and LUT images into ProfileFileContents, have the tools code form a packet and save
 * it through writeFile; pointAt then aims a LUT reference at a saved file. A failed texture read
 * or file write is thrown as runtime_error.
 */
#include "FilmFixtures.h"

#include "support/GpuTestEnvironment.h"
#include "tools/profile_tool/ProfileFileWriter.h"
#include "tools/profile_tool/SquareLut.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace lumivant::test {

// Clears the include flags only; other settings keep their defaults. Nested parts have flags of
// their own, so a test that turns input back on still has the camera, developer and CA reduction
// excluded until it sets those too.
State nothingBuilt() {
    State s;
    s.input.include = false;
    s.input.camera.include = false;
    s.input.ca_reduction.include = false;
    s.input.developer.include = false;
    s.film.include = false;
    s.film_compression.include = false;
    s.expand.include = false;
    s.print_options.include = false;
    s.print_options.print_media.include = false;
    s.print_options.color_head.include = false;
    s.grain_options.include = false;
    s.halation_options.include = false;
    s.bloom_options.include = false;
    s.vignette_options.include = false;
    s.film_damage.include = false;
    s.film_breath.include = false;
    s.overscan.include = false;
    s.gate_weave.include = false;
    s.output.include = false;
    s.output.false_colors.include = false;
    s.output.clipping_colors.include = false;
    return s;
}

// The same seed gives the same pixels on a given standard library, so a test can be repeated.
// Alpha is random as well, in the same 0 to 1 range as the colours.
std::vector<float> randomPixels(std::uint64_t width, std::uint64_t height, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> pixels(width * height * 4);
    for (float& v : pixels)
        v = dist(rng);
    return pixels;
}

// Only the data pointer is handed on, so the vector must hold width * height * 4 floats.
std::shared_ptr<TextureHolder> upload(const std::vector<float>& rgba, std::uint64_t width, std::uint64_t height) {
    return TextureHolder::Make(gpuQueue(), textureDesc(width, height), rgba.data());
}

std::vector<float> download(const std::shared_ptr<TextureHolder>& texture) {
    // Sized from the texture itself, assuming four float channels: 640 x 480 gives 1,228,800
    // floats, or 4,915,200 bytes.
    std::vector<float> values(texture->get_width() * texture->get_height() * 4);
    if (!texture->get_contents(values.data(), values.size() * sizeof(float)).ok())
        throw std::runtime_error("texture could not be read");
    return values;
}

std::shared_ptr<TextureHolder> blankTexture(std::uint64_t width, std::uint64_t height) {
    return TextureHolder::Make(gpuQueue(), textureDesc(width, height));
}

// Calls the callback once per pixel, with x running fastest, so a callback that keeps state sees
// the pixels in storage order.
std::vector<float> pixelsOf(std::uint64_t width, std::uint64_t height,
                            const std::function<Rgba(std::uint64_t x, std::uint64_t y)>& pixel) {
    std::vector<float> rgba;
    rgba.reserve(width * height * 4);
    for (std::uint64_t y = 0; y < height; ++y)
        for (std::uint64_t x = 0; x < width; ++x) {
            const Rgba c = pixel(x, y);
            rgba.insert(rgba.end(), c.begin(), c.end());
        }
    return rgba;
}

Rgba pixelAt(const std::vector<float>& rgba, std::uint64_t width, std::uint64_t x, std::uint64_t y) {
    // With width 640, the pixel at x 3, y 2 starts at (2 * 640 + 3) * 4 = 5132. The at() calls
    // throw past the end of the buffer, but an x beyond the width simply lands in a later row.
    const std::size_t i = (y * width + x) * 4;
    return {rgba.at(i), rgba.at(i + 1), rgba.at(i + 2), rgba.at(i + 3)};
}

namespace {

void writeFile(const std::filesystem::path& path, const std::string& text) {
    // Binary mode keeps the packet's bytes from being altered by newline translation; an existing
    // file is replaced.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Catches a failed open too, since writing to a stream that did not open leaves it in a failed
    // state.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

// Renders one LUT image per function, in the order given. Both id and caption come from the file
// name without its extension, so the name chosen for the path also decides the profile's identity.
void writeFilmProfileFile(const std::filesystem::path& path,
                          const std::vector<std::function<Rgb3(const Rgb3&)>>& luts) {
    tools::ProfileFileContents contents;
    contents.attributes = {{"id", path.stem().string()}, {"caption", path.stem().string()}};
    for (const auto& lut : luts)
        contents.luts.push_back(tools::makeSquareLutPng([&](const tools::Rgb& in) { return lut(in); }));
    writeFile(path, tools::writeFilmProfilePacket(contents, profilePayloadKey()));
}

// Stores the given bytes as the LUT entries without rendering them, which lets a test supply image
// data of its own choosing.
void writeFilmProfileImages(const std::filesystem::path& path, const std::vector<ByteVector>& images) {
    tools::ProfileFileContents contents;
    contents.attributes = {{"id", path.stem().string()}, {"caption", path.stem().string()}};
    contents.luts = images;
    writeFile(path, tools::writeFilmProfilePacket(contents, profilePayloadKey()));
}

// Puts the payload in as the single LUT entry, unchanged. Unlike the film packets, the camera ones
// get an id but no caption.
void writeCameraProfilePayload(const std::filesystem::path& path, const ByteVector& payload) {
    tools::ProfileFileContents contents;
    contents.attributes = {{"id", path.stem().string()}};
    contents.luts.push_back(payload);
    writeFile(path, tools::writeCameraProfilePacket(contents, profilePayloadKey()));
}

void writeCameraProfileFile(const std::filesystem::path& path, const std::function<Rgb3(const Rgb3&)>& lut) {
    tools::ProfileFileContents contents;
    contents.attributes = {{"id", path.stem().string()}};
    contents.luts.push_back(tools::makeSquareLutPng([&](const tools::Rgb& in) { return lut(in); }));
    writeFile(path, tools::writeCameraProfilePacket(contents, profilePayloadKey()));
}

// For a file /p/a.bin this sets the id "a", the name "a.bin" and the storage directory "/p/",
// where the slash is added by hand. Existence is checked once, here, so the file has to be written
// before this call.
void pointAt(states::CLutFile& reference, const std::filesystem::path& file, const std::filesystem::path& cacheDir) {
    reference.set(file.stem().string(), file.filename().string());
    reference.storage_dir_path = file.parent_path().string() + "/";
    reference.cache_dir_path = cacheDir.string();
    reference.is_exist = std::filesystem::exists(file);
}

std::vector<float> photoLikeImage(int width, int height) {
    // Fills everything with 1 so that alpha is opaque; put() below writes only the three colours.
    // Later layers paint over earlier ones, so the order of the blocks matters.
    std::vector<float> img(static_cast<std::size_t>(width) * height * 4, 1.0f);
    // Does no bounds check of its own; the loops that call it must stay inside the picture.
    auto put = [&](int x, int y, float r, float g, float b) {
        float* p = &img[(static_cast<std::size_t>(y) * width + x) * 4];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    };
    // Sky-to-ground backdrop with a soft light fall-off.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Both run from 0 to 1 inclusive, which needs a width and height of at least 2 to
            // avoid dividing by zero.
            const float u = x / float(width - 1), v = y / float(height - 1);
            const float d = std::hypot(u - 0.5f, v - 0.45f);
            // Brightest near the centre, where 1.05 is clamped to 1; in a top corner d * d is
            // 0.4525, leaving about 0.69.
            const float light = std::clamp(1.05f - 0.8f * d * d, 0.0f, 1.0f);
            const float sky = std::clamp(1.0f - v * 1.6f, 0.0f, 1.0f);
            put(x, y, light * (0.35f + 0.25f * sky), light * (0.42f + 0.3f * sky), light * (0.30f + 0.55f * sky));
        }
    // Colour chart (sRGB values of a classic 24-patch chart).
    static const float chart[24][3] = {
        {115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},   {133, 128, 177}, {103, 189, 170},
        {214, 126, 44},  {80, 91, 166},   {193, 90, 99},   {94, 60, 108},   {157, 188, 64},  {224, 163, 46},
        {56, 61, 150},   {70, 148, 73},   {175, 54, 60},   {231, 199, 31},  {187, 86, 149},  {8, 133, 161},
        {243, 243, 242}, {200, 200, 200}, {160, 160, 160}, {122, 122, 121}, {85, 85, 85},    {52, 52, 52}};
    // At 640 x 480 the chart starts at (32, 40) with 45-pixel cells. The loops inset each patch by
    // 2 pixels per side, so a 4-pixel strip of backdrop separates neighbours.
    const int cx0 = width / 20, cy0 = height / 12, cell = width / 14;
    for (int i = 0; i < 24; ++i) {
        // Six patches to a row: patch 8 goes in column 2 of row 1, counting from 0.
        const int px = cx0 + (i % 6) * cell, py = cy0 + (i / 6) * cell;
        for (int y = py + 2; y < py + cell - 2 && y < height; ++y)
            for (int x = px + 2; x < px + cell - 2 && x < width; ++x)
                put(x, y, chart[i][0] / 255.0f, chart[i][1] / 255.0f, chart[i][2] / 255.0f);
    }
    // Grey ramp and hue ramp along the bottom.
    const int rampTop = height * 3 / 4;
    // For a height of 480 the grey ramp covers rows 360 to 399 and the hue ramp rows 400 to 439.
    for (int y = rampTop; y < rampTop + height / 12; ++y)
        for (int x = 0; x < width; ++x) {
            const float t = x / float(width - 1);
            put(x, y, t, t, t);
        }
    for (int y = rampTop + height / 12; y < rampTop + height / 6 && y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Hue runs from 0 up to just under 6: 0 gives red, 2 green and 4 blue. The colours are
            // then squeezed into 0.1 to 0.9, so no channel reaches either end of the range.
            const float h = 6.0f * x / float(width);
            const float r = std::clamp(std::fabs(h - 3.0f) - 1.0f, 0.0f, 1.0f);
            const float g = std::clamp(2.0f - std::fabs(h - 2.0f), 0.0f, 1.0f);
            const float b = std::clamp(2.0f - std::fabs(h - 4.0f), 0.0f, 1.0f);
            put(x, y, 0.1f + 0.8f * r, 0.1f + 0.8f * g, 0.1f + 0.8f * b);
        }
    // Three shaded faces of different skin tones on the right.
    const float skins[3][3] = {{0.94f, 0.76f, 0.64f}, {0.78f, 0.57f, 0.44f}, {0.45f, 0.31f, 0.23f}};
    for (int s = 0; s < 3; ++s) {
        // The centres lie 0.13 of the width apart and the half-width is 0.055, so the ellipses
        // never overlap.
        const float fx = width * (0.6f + 0.13f * s), fy = height * 0.38f, rx = width * 0.055f, ry = height * 0.14f;
        for (int y = int(fy - ry); y <= int(fy + ry); ++y)
            for (int x = int(fx - rx); x <= int(fx + rx); ++x) {
                if (x < 0 || y < 0 || x >= width || y >= height)
                    continue;
                // Offsets are scaled by the radii, so d2 is 0 at the centre and 1 on the ellipse's
                // edge; the test below also keeps the square root's argument from going negative.
                const float dx = (x - fx) / rx, dy = (y - fy) / ry, d2 = dx * dx + dy * dy;
                if (d2 > 1.0f)
                    continue;
                // The root acts as the height of a dome: shade is 0.91 at the centre and falls to
                // 0.55 at the rim. The dx term makes the left side brighter than the right.
                const float shade = 0.55f + 0.45f * std::sqrt(1.0f - d2) * (0.8f - 0.3f * dx);
                put(x, y, skins[s][0] * shade, skins[s][1] * shade, skins[s][2] * shade);
            }
    }
    return img;
}

void writePng(const std::filesystem::path& path, const std::vector<float>& rgba, int width, int height) {
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            // Clamps before scaling so that out-of-range values cannot wrap in eight bits; 0.5
            // becomes 127.5 and rounds to 128.
            auto to8 = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
            // OpenCV expects blue, green, red order, hence the reversed channels. Alpha is
            // dropped.
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(to8(p[2]), to8(p[1]), to8(p[0]));
        }
    if (!cv::imwrite(path.string(), image))
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace lumivant::test
