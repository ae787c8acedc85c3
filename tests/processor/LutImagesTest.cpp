// The profiles' LUT images decoded on the host: the cubes of the images the device conversion
// makes of them, and damaged images refused with what is wrong with them, also through the film
// profile cache.
#include "FilmFixtures.h"

#include "gpu/CLut.h"
#include "gpu/TextureHolder.h"
#include "profiles/FilmProfileCache.h"
#include "profiles/LutImages.h"
#include "support/GpuTestEnvironment.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>

namespace lumivant::test {
namespace {

namespace fs = std::filesystem;

// An encoded image of random samples: any texel taken from the wrong tile, row, column or channel
// differs.
ByteVector randomImage(int width, int height, int type, const char* extension = ".png", int seed = 1) {
    cv::Mat image(height, width, type);
    cv::RNG random(static_cast<std::uint64_t>(seed));
    random.fill(image, cv::RNG::UNIFORM, 0, CV_MAT_DEPTH(type) == CV_16U ? 65536 : CV_MAT_DEPTH(type) == CV_8U ? 256 : 1);
    ByteVector bytes;
    if (!cv::imencode(extension, image, bytes))
        ADD_FAILURE() << "could not encode the fixture";
    return bytes;
}

std::vector<float> contents(const std::shared_ptr<CLut>& lut) {
    std::vector<float> values;
    EXPECT_TRUE(lut->get_texture()->get_contents(values).ok());
    return values;
}

// The LUT the device makes of the same encoded image (the texture input decodes it).
std::shared_ptr<CLut> convertedOnTheDevice(const ByteVector& image) {
    auto square = std::make_shared<CLutSquareInput>(gpuQueue());
    EXPECT_TRUE(square->load_from_data(image).ok());
    return std::make_shared<CLutTransform>(gpuQueue(), square, CLut::lut_3d);
}

TEST(LutImages, CubesEqualTheDeviceConversionOfTheImage) {
    // 16-bit BGR as the profiles store them, at 4 x 4 and 8 x 8 tiles; 8-bit BGR and BGRA.
    const std::vector<ByteVector> images{randomImage(64, 64, CV_16UC3), randomImage(512, 512, CV_16UC3, ".png", 2),
                                         randomImage(64, 64, CV_8UC4, ".png", 3), randomImage(8, 8, CV_8UC3, ".png", 4)};
    std::vector<const ByteVector*> list;
    for (const auto& image : images)
        list.push_back(&image);
    const auto luts = lut_images_to_cubes(gpuQueue(), list);
    ASSERT_EQ(luts.size(), images.size());
    for (std::size_t i = 0; i < luts.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(luts[i]) << luts[i].error().message();
        const std::shared_ptr<CLut> expected = convertedOnTheDevice(images[i]);
        EXPECT_EQ((*luts[i])->get_lut_size(), expected->get_lut_size());
        const std::vector<float> got = contents(*luts[i]), want = contents(expected);
        ASSERT_EQ(got.size(), want.size());
        float largest = 0.0f;
        for (std::size_t k = 0; k < got.size(); ++k)
            largest = std::max(largest, std::abs(got[k] - want[k]));
        EXPECT_LE(largest, 1e-4f); // the sampler's rounding at texel centres
    }
}

struct Damaged {
    const char* what;
    ByteVector image;
    const char* message; // a part of the message that says what is wrong
};

std::vector<Damaged> damagedImages() {
    return {
        {"one texel", randomImage(1, 1, CV_8UC3), "1 x 1 texels"},
        {"a square of no cubed side", randomImage(500, 500, CV_16UC3), "500 x 500 texels"},
        {"no square", randomImage(64, 8, CV_8UC3), "64 x 8 texels"},
        {"grey", randomImage(512, 512, CV_8UC1), "1 channel(s)"},
        {"float samples (a TIFF: look-up images are PNG)", randomImage(64, 64, CV_32FC3, ".tiff"), "Not a PNG image"},
        {"no image", ByteVector{1, 2, 3, 4, 5, 6, 7, 8}, "could not be decoded"},
        {"nothing", ByteVector{}, "could not be decoded"},
    };
}

TEST(LutImages, DamagedImagesAreRefusedWithWhatIsWrong) {
    const ByteVector good = randomImage(64, 64, CV_16UC3);
    for (const Damaged& damaged : damagedImages()) {
        SCOPED_TRACE(damaged.what);
        const auto decoded = decode_lut_image(damaged.image);
        ASSERT_FALSE(decoded);
        EXPECT_NE(decoded.error().message().find(damaged.message), std::string::npos) << decoded.error().message();
        // The list ends at it, with its error.
        const auto luts = lut_images_to_cubes(gpuQueue(), {&good, &damaged.image, &good});
        ASSERT_EQ(luts.size(), 2u);
        EXPECT_TRUE(luts[0]);
        ASSERT_FALSE(luts[1]);
        EXPECT_EQ(luts[1].error().message(), decoded.error().message());
    }
}

TEST(FilmProfileCache, AProfileWithADamagedLutImageIsNoProfileAndItsFailureSaysWhy) {
    const fs::path dir = makeTempDir("damaged-luts");
    const fs::path cache = dir / "cache";
    fs::create_directories(cache);
    const ByteVector good = randomImage(64, 64, CV_16UC3);
    for (const Damaged& damaged : damagedImages()) {
        SCOPED_TRACE(damaged.what);
        const fs::path path = dir / (std::string("profile-") + std::to_string(damaged.image.size()) + "-" +
                                     std::to_string(std::hash<std::string>{}(damaged.what)) + ".xmp");
        writeFilmProfileImages(path, {good, damaged.image, good});
        auto& profiles = FilmProfileCache::instance();
        EXPECT_FALSE(profiles.get(gpuQueue(), path.string(), cache.string(), profilePayloadKey(), ColorSpace{}, 2));
        EXPECT_NE(profiles.failure(path.string()).find(damaged.message), std::string::npos)
            << profiles.failure(path.string());
        // Mended on disk: it loads, and no failure is left.
        writeFilmProfileImages(path, {good, good, good});
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
        EXPECT_TRUE(profiles.get(gpuQueue(), path.string(), cache.string(), profilePayloadKey(), ColorSpace{}, 2));
        EXPECT_EQ(profiles.failure(path.string()), "");
    }
}

} // namespace
} // namespace lumivant::test
