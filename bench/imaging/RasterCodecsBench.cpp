// The raster codecs on 24 MP files, through the functions the loaders and the export call: a
// JPEG, an 8-bit PNG, an 8-bit LZW strip TIFF (decoded on several threads), a 16-bit deflate TIFF
// and a tiled TIFF read into BGR, and an 8-bit BGR image written as JPEG and as TIFF. Run it on
// all cores and under `taskset -c 0,1` for the two-core figures.
#include "BenchImageFiles.h"
#include "imaging/ImageWriter.h"
#include "imaging/RasterRead.h"
#include "support/TempFolder.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <tiffio.h>

#include <benchmark/benchmark.h>


#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using lumivant::bench::kFileHeight;
using lumivant::bench::kFileWidth;

// Made on first use, removed with its files when the process ends.
const fs::path& folder() {
    static const lumivant::bench::OwnedFolder made("lumivant-bench-codecs");
    return made.path();
}

// Decoded once and then shared. Callers receive the same cached pixels, so they must not write
// into them; copying the returned Mat copies only its header.
const cv::Mat& picture8() {
    static const cv::Mat image = cv::imread(lumivant::bench::jpeg24Mp(), cv::IMREAD_COLOR);
    return image;
}

// The file is made on the first request for a name and reused afterwards. The name alone decides
// this: a second call with the same name but other params or depth gets the first file back. A
// failed write throws.
std::string written(const std::string& name, const std::vector<int>& params, bool sixteen = false) {
    const std::string path = (folder() / name).string();
    if (!fs::exists(path)) {
        cv::Mat image = picture8();
        // Stretches 8 bits over the full 16-bit range: 255 * 257 = 65535 and 128 * 257 = 32896.
        // The change of depth makes convertTo allocate a new buffer, so the picture shared with
        // picture8() keeps its 8-bit pixels.
        if (sixteen) image.convertTo(image, CV_16U, 257.0);
        if (!cv::imwrite(path, image, params)) throw std::runtime_error("cannot write " + path);
    }
    return path;
}

const std::string& tiledTiff() {
    static const std::string path = [] {
        const std::string file = (folder() / "tiled.tif").string();
        // The holder closes the file as the lambda returns. TIFFClose writes out the directory, so
        // the file is complete before any caller gets its path.
        std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(file.c_str(), "w"), &TIFFClose);
        TIFF* t = tiff.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kFileWidth);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, kFileHeight);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 256);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 256);
        cv::Mat rgb;
        // OpenCV keeps pixels as BGR, while PHOTOMETRIC_RGB declares the samples as red, green,
        // blue.
        cv::cvtColor(picture8(), rgb, cv::COLOR_BGR2RGB);
        cv::Mat tile(256, 256, CV_8UC3);
        for (int y = 0; y < kFileHeight; y += 256) {
            for (int x = 0; x < kFileWidth; x += 256) {
                // TIFF stores edge tiles at full size. Clearing the reused buffer keeps the
                // previous tile's pixels out of the padding.
                tile.setTo(cv::Scalar::all(0));
                // Clips the tile to the image. With a width of 6000, for instance, the last column
                // starts at 5888 and holds 6000 - 5888 = 112 pixels.
                const cv::Rect part(x, y, std::min(256, kFileWidth - x), std::min(256, kFileHeight - y));
                rgb(part).copyTo(tile(cv::Rect(0, 0, part.width, part.height)));
                TIFFWriteTile(t, tile.data, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 0, 0);
            }
        }
        return file;
    }();
    return path;
}

// The path arrives ready made, so creating the test file stays outside the timed loop.
void read(benchmark::State& state, const std::string& path, bool keep16Bit) {
    for (auto _ : state) {
        auto image = lumivant::readRasterImage(path, false, keep16Bit);
        if (!image) {
            state.SkipWithError(image.error().message().c_str());
            return;
        }
        benchmark::DoNotOptimize(image->bgr.data);
    }
}

void BM_ReadJpeg24Mp(benchmark::State& state) { read(state, lumivant::bench::jpeg24Mp(), false); }
void BM_ReadPng8Bit24Mp(benchmark::State& state) { read(state, written("a.png", {cv::IMWRITE_PNG_COMPRESSION, 1}), false); }
// No parameters are passed, which leaves OpenCV's TIFF writer at its default compression, LZW.
void BM_ReadTiffLzwStrips24Mp(benchmark::State& state) { read(state, written("a.tif", {}), false); }
void BM_ReadTiff16BitDeflateStrips24Mp(benchmark::State& state) {
    // The first true writes 16-bit samples, the second asks the reader to keep them.
    read(state, written("b.tif", {cv::IMWRITE_TIFF_COMPRESSION, COMPRESSION_ADOBE_DEFLATE}, true), true);
}
void BM_ReadTiffTiles24Mp(benchmark::State& state) { read(state, tiledTiff(), false); }

void write(benchmark::State& state, const char* name) {
    const std::string path = (folder() / name).string();
    for (auto _ : state) {
        if (!lumivant::save_image(picture8(), path)) {
            state.SkipWithError("save_image failed");
            return;
        }
    }
}

void BM_WriteJpeg24Mp(benchmark::State& state) { write(state, "out.jpg"); }
void BM_WriteTiff24Mp(benchmark::State& state) { write(state, "out.tiff"); }

} // namespace

// Wall time is reported because the default, the calling thread's processor time, would miss
// decoding done on other threads.
BENCHMARK(BM_ReadJpeg24Mp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadPng8Bit24Mp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTiffLzwStrips24Mp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTiff16BitDeflateStrips24Mp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTiffTiles24Mp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteJpeg24Mp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteTiff24Mp)->Unit(benchmark::kMillisecond)->UseRealTime();
