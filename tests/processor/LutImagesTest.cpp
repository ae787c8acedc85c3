// The profiles' LUT images decoded on the host: the cubes of the images the device conversion
// makes of them, and damaged images refused with what is wrong with them, also through the film
// profile cache.
#include "FilmFixtures.h"

#include "gpu/CLut.h"
#include "gpu/TextureHolder.h"
#include "profiles/FilmProfileCache.h"
#include "profiles/LutImages.h"
#include "support/ChildRole.h"
#include "support/GpuTestEnvironment.h"
#include "support/SquareLutInput.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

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

// The first bytes of a PNG declaring a square of `side` x `side` 16-bit RGB texels and nothing
// after them: the size alone is judged, before any decoding.
ByteVector pngHeaderOf(std::uint32_t side) {
    ByteVector bytes{0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (int i = 0; i < 2; ++i)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(side >> shift));
    for (const std::uint8_t field : {16, 2, 0, 0, 0}) // depth, RGB, compression, filter, interlace
        bytes.push_back(field);
    bytes.insert(bytes.end(), 4, 0); // the chunk's CRC, never read
    return bytes;
}

std::vector<float> contents(const std::shared_ptr<CLut>& lut) {
    std::vector<float> values;
    EXPECT_TRUE(lut->get_texture()->get_contents(values).ok());
    return values;
}

// The LUT the device makes of the same encoded image (the texture input decodes it).
std::shared_ptr<CLut> convertedOnTheDevice(const ByteVector& image) {
    auto square = std::make_shared<SquareLutInput>(gpuQueue());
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

// The samples themselves are the oracle: texel (r, g, b) of the cube is the sample at column
// (b mod c) N + r, row (b div c) N + g of the image, 8-bit samples scaled by 1/256 and 16-bit ones
// by 1/65536 as the texture input scales them. A scale of 1/65535 is 1.5e-5 off at the top of the
// range, 1/65280 or 1/255 a few thousandths: the float rounding of the scale alone is allowed.
TEST(LutImages, CubeTexelsAreTheImagesSamplesScaled) {
    struct Case {
        int side;
        int type;
        double scale;
    };
    for (const Case& c : {Case{64, CV_16UC3, 1.0 / 65536.0}, Case{64, CV_8UC4, 1.0 / 256.0}, Case{8, CV_8UC3, 1.0 / 256.0}}) {
        SCOPED_TRACE(c.side);
        cv::Mat samples(c.side, c.side, c.type);
        cv::RNG random(static_cast<std::uint64_t>(c.type + c.side));
        const int top = CV_MAT_DEPTH(c.type) == CV_16U ? 65535 : 255;
        random.fill(samples, cv::RNG::UNIFORM, 0, top + 1);
        samples.col(0).row(0).setTo(cv::Scalar::all(0)); // the range's ends are in every image
        samples.col(1).row(0).setTo(cv::Scalar::all(top));
        ByteVector png;
        ASSERT_TRUE(cv::imencode(".png", samples, png));
        const auto luts = lut_images_to_cubes(gpuQueue(), {&png});
        ASSERT_TRUE(luts.front()) << luts.front().error().message();
        const int tiles = static_cast<int>(std::lround(std::cbrt(c.side))), points = tiles * tiles;
        ASSERT_EQ((*luts.front())->get_lut_size(), static_cast<std::uint64_t>(points));
        const std::vector<float> cube = contents(*luts.front());
        ASSERT_EQ(cube.size(), static_cast<std::size_t>(points * points * points * 4));
        cv::Mat wide;
        samples.convertTo(wide, CV_64F);
        double largest = 0.0;
        for (int b = 0, at = 0; b < points; ++b)
            for (int g = 0; g < points; ++g)
                for (int r = 0; r < points; ++r, at += 4) {
                    const double* sample = wide.ptr<double>((b / tiles) * points + g) + ((b % tiles) * points + r) * wide.channels();
                    for (int channel = 0; channel < 3; ++channel) // BGR samples, RGB texels
                        largest = std::max(largest, std::abs(cube[static_cast<std::size_t>(at + channel)] -
                                                             sample[2 - channel] * c.scale));
                    EXPECT_EQ(cube[static_cast<std::size_t>(at + 3)], 1.0f);
                }
        EXPECT_LE(largest, 1e-7);
    }
}

// A square of a legal side may still be far beyond any profile: its size is refused in words from
// the header, before a byte is decoded (22 tiles, a few hundred bytes of PNG, are 1.8 GB of float
// texels for each copy). The largest taken loads.
TEST(LutImages, SquaresOfMoreTilesThanTakenAreRefusedAsTooLargeUndecoded) {
    const struct {
        std::uint32_t side;
        const char* message;
    } cases[] = {
        {10648, "LUT image refused: 10,648 x 10,648 texels are too large: a cube of 484 points a side, the largest "
                "taken has 121 (1,331 x 1,331 texels)"},
        {1728, "LUT image refused: 1,728 x 1,728 texels are too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        const ByteVector header = pngHeaderOf(c.side);
        const auto decoded = decode_lut_image(header);
        ASSERT_FALSE(decoded);
        EXPECT_NE(decoded.error().message().find(c.message), std::string::npos) << decoded.error().message();
        const auto luts = lut_images_to_cubes(gpuQueue(), {&header, &header, &header});
        ASSERT_EQ(luts.size(), 1u);
        ASSERT_FALSE(luts.front());
        EXPECT_EQ(luts.front().error().message(), decoded.error().message());
    }
    ByteVector largest;
    ASSERT_TRUE(cv::imencode(".png", cv::Mat(1331, 1331, CV_16UC3, cv::Scalar(100, 200, 300)), largest));
    const auto luts = lut_images_to_cubes(gpuQueue(), {&largest});
    ASSERT_TRUE(luts.front()) << luts.front().error().message();
    EXPECT_EQ((*luts.front())->get_lut_size(), 121u);
}

// The child's part: under a limit of its address space about 50 MB above what it has mapped, what
// the cubes of three squares of 1,331 texels a side (85 MB each when held) come to.
std::string cubesUnderALimit() {
    const void* queue = gpuQueue(); // made before the limit, as the program makes it at start-up
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    const std::uint64_t mapped = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const rlimit limit{mapped + (100u << 20), mapped + (100u << 20)}; // about 50 MB to decode in
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return "(no limit)";
    const ByteVector header = pngHeaderOf(1331); // within the bound, 85 MB held
    const auto luts = lut_images_to_cubes(queue, {&header, &header, &header});
    return std::to_string(luts.size()) + " " + (luts.front() ? "made" : luts.front().error().message());
}

// What the images will hold together is counted before any is decoded: under a limit of the
// process's address space, a square within the size bound but beyond the memory left is refused as
// too large, unread. In the test's child, whose limit reaches no other test.
TEST(LutImages, ASquareBeyondTheMemoryLeftIsRefusedAsTooLargeUnread) {
    if (isChildRole()) {
        tellParent(cubesUnderALimit());
        return;
    }
    const std::string said = ChildRole().told();
    EXPECT_TRUE(said.starts_with("1 LUT image refused: 1,331 x 1,331 texels are too large for the memory this "
                                 "process may still take: 81 MB for it and the images before it"))
        << said;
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
        {"a square of 22 tiles", pngHeaderOf(10648), "10,648 x 10,648 texels are too large"},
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
