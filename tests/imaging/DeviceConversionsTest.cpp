// The device's borders against the host conversions they replace, on generated non-constant images
// of odd sizes: decoded 8- and 16-bit BGR(A) into float RGBA (toFloatRGBA), with the working
// space's cube against the texture converted after its upload, float RGBA into 8-bit BGR (toBGR8)
// and 16-bit BGR, written over a spare matrix only where nothing else holds it; the transfer
// classes' other layouts (red first, four channels out, padded rows) against the scale computed
// here; and the pixels they refuse.
#include "imaging/DeviceConversions.h"
#include "imaging/IccManager.h"
#include "imaging/ImageConversions.h"
#include "imaging/WorkingSpace.h"

#include "IccTestSupport.h"
#include "support/GpuTestEnvironment.h"

#include "gpu/InterleavedTransfer.h"
#include "gpu/MemoryPool.h"
#include "gpu/TextureHolder.h"

#include <CL/cl.h>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumivant {
namespace {

// Blocks until the commands queued on the shared test queue have run. ASSERT_EQ returns from this
// helper alone, so a failed wait marks the test as failed while the caller carries on.
void finish() { ASSERT_EQ(clFinish(static_cast<cl_command_queue>(const_cast<void*>(test::gpuQueue()))), CL_SUCCESS); }

// The host matrix is sized from the texture, height as rows and width as columns, and the byte
// count covers it whole: 37 x 11 pixels of 16 bytes make 6512. A failed copy is reported with
// EXPECT, since ASSERT cannot be used in a function that returns a value.
cv::Mat read(const std::shared_ptr<TextureHolder>& texture) {
    cv::Mat pixels(static_cast<int>(texture->get_height()), static_cast<int>(texture->get_width()), CV_32FC4);
    EXPECT_TRUE(texture->get_contents(pixels.ptr<float>(), pixels.total() * pixels.elemSize()).ok());
    return pixels;
}

// Only a pointer and the size are handed over, no row step, so the matrix must be continuous
// CV_32FC4. A window of a larger image would upload the wrong pixels.
std::shared_ptr<TextureHolder> textureOf(const cv::Mat& rgba) {
    return TextureHolder::Make(test::gpuQueue(), test::textureDesc(rgba.cols, rgba.rows), rgba.ptr<float>());
}

// Every sample drawn over the type's whole range.
cv::Mat noise(int rows, int cols, int type, int seed) {
    cv::Mat image(rows, cols, type);
    // The upper bound is exclusive for integer samples, so 256 and 65536 let 255 and 65535 occur.
    // The fixed seed draws the same picture on each run, which keeps a failure repeatable.
    cv::RNG(seed).fill(image, cv::RNG::UNIFORM, 0, CV_MAT_DEPTH(type) == CV_16U ? 65536 : 256);
    return image;
}

struct Decoded {
    const char* name;
    int type;
    int cols;
    int rows;
    bool view; // a window of a larger image: rows further apart than a row of pixels
};

// Three 8-bit samples across 37 columns make rows of 111 bytes, not a multiple of four, and one
// case is a single column wide. Code that assumes aligned rows or a minimum width can fail here.
const std::vector<Decoded> kDecoded{
    {"8-bit BGR", CV_8UC3, 37, 11, false},   {"16-bit BGR", CV_16UC3, 37, 11, false},
    {"8-bit BGRA", CV_8UC4, 1, 5, false},    {"16-bit BGRA", CV_16UC4, 23, 3, false},
    {"8-bit BGR view", CV_8UC3, 19, 7, true}, {"16-bit BGR view", CV_16UC3, 19, 7, true},
};

cv::Mat decodedImage(const Decoded& c, int seed) {
    if (!c.view) return noise(c.rows, c.cols, c.type, seed);
    // For the 19 x 7 view the larger image is 24 x 11, so 8-bit BGR rows lie 72 bytes apart while
    // a row of pixels takes 57. The window shares the reference-counted buffer, which therefore
    // outlives the temporary it was cut from.
    return noise(c.rows + 4, c.cols + 5, c.type, seed)(cv::Rect(3, 2, c.cols, c.rows));
}

TEST(DeviceConversions, DecodedPixelsBecomeTheHostConversionsFloats) {
    int seed = 1;
    for (const Decoded& c : kDecoded) {
        SCOPED_TRACE(c.name);
        const cv::Mat decoded = decodedImage(c, seed++);
        // Guards the table itself: if a view came out continuous, the case would pass without
        // trying the gap between rows.
        ASSERT_EQ(decoded.isContinuous(), !c.view);
        const auto texture = decodedToTexture(test::gpuQueue(), decoded);
        finish();
        const cv::Mat expected = toFloatRGBA(decoded);
        ASSERT_EQ(expected.type(), CV_32FC4);
        // The infinity norm is the largest difference over all samples, so 0.0 demands equal
        // floats and leaves no room for rounding differences between device and host.
        EXPECT_EQ(cv::norm(read(texture), expected, cv::NORM_INF), 0.0);
    }
}

// Runs the same pixels down two paths: the cube handed to decodedToTexture, and a plain upload
// followed by convertToWorkingSpaceOnDevice. The two must meet, so a change to one path's
// arithmetic has to be made in the other too.
TEST(DeviceConversions, TheWorkingSpaceCubeInTheFirstKernelAsAppliedAfterTheUpload) {
    const IccManager icc(test::builtinIccDir().string(), {});
    for (const char* profile : {"Display P3", "Adobe RGB (1998)", "ProPhoto RGB"}) {
        for (const int type : {CV_8UC3, CV_16UC3}) {
            SCOPED_TRACE(std::string(profile) + (type == CV_8UC3 ? " 8-bit" : " 16-bit"));
            const cv::Mat decoded = noise(9, 41, type, 7);
            std::optional<CubeLookup> cube;
            ASSERT_TRUE(workingSpaceCubeOnDevice(test::gpuQueue(), profile, icc, cube));
            ASSERT_TRUE(cube.has_value());
            // The cube is passed by address out of the optional, which stays alive until the end
            // of this iteration.
            const cv::Mat fused = read(decodedToTexture(test::gpuQueue(), decoded, &*cube));

            const cv::Mat floats = toFloatRGBA(decoded);
            const auto uploaded = textureOf(floats);
            ASSERT_TRUE(convertToWorkingSpaceOnDevice(test::gpuQueue(), uploaded, profile, icc));
            const cv::Mat separate = read(uploaded);
            // The paths may differ by float rounding, hence a tolerance instead of equality. It is
            // still tighter than one 16-bit step, 1/65535 or about 1.5e-5.
            EXPECT_LE(cv::norm(fused, separate, cv::NORM_INF), 1e-5);
            // Without this check the comparison above would also pass if both paths left the
            // pixels alone. At least one sample has to move by more than 8/255, about 0.03.
            EXPECT_GT(cv::norm(fused, floats, cv::NORM_INF), 8.0 / 255.0) << "a conversion that changes the picture";
        }
    }
    std::optional<CubeLookup> none;
    // Success and "no cube" are separate answers: the call returns true and leaves the optional
    // empty, so callers must test both.
    ASSERT_TRUE(workingSpaceCubeOnDevice(test::gpuQueue(), "sRGB IEC61966-2.1", icc, none));
    EXPECT_FALSE(none.has_value()) << "the working space into itself needs no cube";
}

// Floats around and beyond [0, 1], with values half-way between two 8-bit steps.
cv::Mat filmedFloats(int rows, int cols, int seed) {
    cv::Mat rgba(rows, cols, CV_32FC4);
    cv::RNG(seed).fill(rgba, cv::RNG::UNIFORM, -0.2, 1.2);
    // Every third pixel of the first row is set near a rounding tie: at x = 3 red is 3.5/255,
    // green 2.5/255 and blue 253.5/255. Device and host must round such values the same way. At x
    // = 255 red is 255.5/255, just above 1, so it has to be clamped as well.
    for (int x = 0; x < cols; x += 3)
        rgba.at<cv::Vec4f>(0, x) = cv::Vec4f(static_cast<float>(x % 256) + 0.5f, 2.5f, 253.5f, 255.0f) / 255.0f;
    return rgba;
}

// The result goes over a matrix handed in (the decoded pixels, after their upload) only where it is
// continuous, of the result's type and size, and held by nothing else; any other spare is left as
// it was and the result is a new matrix. Either way the pixels are the host conversion's.
TEST(DeviceConversions, TheResultGoesOverASpareOnlyOfItsShapeThatNothingElseHolds) {
    constexpr int kCols = 37, kRows = 11;
    const cv::Mat rgba = filmedFloats(kRows, kCols, 5);
    const auto texture = textureOf(rgba);
    cv::Mat expected16;
    // convertTo scales, rounds and saturates, so -0.2 becomes 0 and 1.2 becomes 65535 instead of
    // wrapping. cvtColor then drops alpha and puts blue first, which gives the 16-bit reference
    // for the cases below.
    rgba.convertTo(expected16, CV_16U, 65535.0);
    cv::cvtColor(expected16, expected16, cv::COLOR_RGBA2BGR);
    std::vector<std::uint8_t> ownMemory(std::size_t{kCols} * kRows * 3, 7);

    // The spare comes from a function because a matrix stored in the table would itself be a
    // second holder, and then no case could expect its spare to be written over.
    struct Case {
        const char* name;
        int depth;
        std::function<cv::Mat()> spare; // its only handle, unless the case keeps another
        bool writtenOver;
        bool keepAnotherHandle = false;
    };
    // Two refusals are easy to miss. The window is the sole holder once its 40 x 13 image is let
    // go, but its rows stay 120 bytes apart for 111 bytes of pixels, so it is not continuous. A
    // matrix around outside memory carries no reference count in OpenCV, so it cannot show who
    // else uses the bytes.
    const std::vector<Case> cases{
        {"8-bit for 8 bits", CV_8U, [&] { return noise(kRows, kCols, CV_8UC3, 1); }, true},
        {"16-bit for 16 bits", CV_16U, [&] { return noise(kRows, kCols, CV_16UC3, 2); }, true},
        {"held by another matrix too", CV_8U, [&] { return noise(kRows, kCols, CV_8UC3, 3); }, false, true},
        {"a column more", CV_8U, [&] { return noise(kRows, kCols + 1, CV_8UC3, 4); }, false},
        {"rows and columns swapped", CV_8U, [&] { return noise(kCols, kRows, CV_8UC3, 5); }, false},
        {"16-bit for 8 bits", CV_8U, [&] { return noise(kRows, kCols, CV_16UC3, 6); }, false},
        {"8-bit for 16 bits", CV_16U, [&] { return noise(kRows, kCols, CV_8UC3, 7); }, false},
        {"four channels", CV_8U, [&] { return noise(kRows, kCols, CV_8UC4, 8); }, false},
        {"a window whose image is let go", CV_8U,
         [&] { return cv::Mat(noise(kRows + 2, kCols + 3, CV_8UC3, 9)(cv::Rect(1, 1, kCols, kRows))); }, false},
        {"memory of the caller's own", CV_8U, [&] { return cv::Mat(kRows, kCols, CV_8UC3, ownMemory.data()); }, false},
        {"none", CV_8U, [] { return cv::Mat(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat spare = c.spare();
        // A deep copy, taken before the call, because a second header would share the pixels and
        // change along with them.
        const cv::Mat before = spare.clone();
        // A bare address does not count as a holder, so it can be compared after the move without
        // affecting whether the spare is reused.
        const std::uint8_t* pixels = spare.data;
        // Copying the header shares the pixels and adds a holder. It has to happen before the move
        // below, which gives the handle away.
        cv::Mat kept = c.keepAnotherHandle ? spare : cv::Mat();
        const cv::Mat bgr = textureToBGR(test::gpuQueue(), texture, c.depth, std::move(spare));
        ASSERT_EQ(bgr.type(), CV_MAKETYPE(c.depth, 3));
        EXPECT_TRUE(bgr.isContinuous());
        EXPECT_EQ(cv::norm(bgr, c.depth == CV_8U ? toBGR8(rgba) : expected16, cv::NORM_INF), 0.0);
        // The case without a spare has a null address, which counts as not written over.
        EXPECT_EQ(pixels != nullptr && bgr.data == pixels, c.writtenOver);
        if (c.keepAnotherHandle) {
            EXPECT_EQ(cv::norm(kept, before, cv::NORM_INF), 0.0) << "a matrix someone else holds was written";
        }
    }
    EXPECT_TRUE(std::all_of(ownMemory.begin(), ownMemory.end(), [](std::uint8_t v) { return v == 7; }))
        << "the caller's own memory was written";
}

TEST(DeviceConversions, FilmedFloatsBecomeTheHostConversionsBgr) {
    struct Size {
        int cols;
        int rows;
    };
    // The width of 256 lets x run to 255 in the first row, so the near-tie values of red span the
    // 8-bit range. The single column tries the narrowest row.
    for (const Size size : {Size{37, 11}, Size{1, 4}, Size{256, 3}}) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        const cv::Mat rgba = filmedFloats(size.rows, size.cols, size.cols);
        const auto texture = textureOf(rgba);

        // With the depth left out the result must be 8-bit, and with no spare handed in it is a
        // new matrix.
        const cv::Mat bgr8 = textureToBGR(test::gpuQueue(), texture);
        ASSERT_EQ(bgr8.type(), CV_8UC3);
        EXPECT_EQ(cv::norm(bgr8, toBGR8(rgba), cv::NORM_INF), 0.0);

        const cv::Mat bgr16 = textureToBGR(test::gpuQueue(), texture, CV_16U);
        cv::Mat expected16;
        rgba.convertTo(expected16, CV_16U, 65535.0);
        cv::cvtColor(expected16, expected16, cv::COLOR_RGBA2BGR);
        ASSERT_EQ(bgr16.type(), CV_16UC3);
        EXPECT_EQ(cv::norm(bgr16, expected16, cv::NORM_INF), 0.0);
    }
}

// The transfer classes' layouts the loaders and encoders here do not use, against the scale
// computed here: components in order, alpha last, rows padded with bytes no kernel may touch.
TEST(InterleavedTransfer, EveryLayoutInAndOutOverPaddedRows) {
    constexpr int kCols = 13, kRows = 5, kPadding = 6;
    constexpr std::uint8_t kSentinel = 0xA5;
    for (const int bits : {8, 16}) {
        for (const int channels : {3, 4}) {
            for (const bool redFirst : {false, true}) {
                SCOPED_TRACE(std::to_string(bits) + "-bit, " + std::to_string(channels) + " channels" +
                             (redFirst ? ", red first" : ", blue first"));
                const int depth = bits == 16 ? CV_16U : CV_8U;
                const double maximum = bits == 16 ? 65535.0 : 255.0;
                // Thirteen 8-bit BGR pixels take 39 bytes, 45 with the padding. The padding is
                // even, so 16-bit rows remain a whole number of samples.
                const int rowBytes = kCols * channels * bits / 8 + kPadding;
                cv::Mat bytes(kRows, rowBytes, CV_8U, cv::Scalar(kSentinel));
                // This header lies over the same memory as bytes but spans the samples alone.
                // Filling or clearing it leaves the sentinels behind each row in place.
                cv::Mat pixels(kRows, kCols, CV_MAKETYPE(depth, channels), bytes.data, rowBytes);
                cv::RNG(bits + channels).fill(pixels, cv::RNG::UNIFORM, 0, maximum + 1);
                InterleavedPixels layout{bytes.data, kCols, kRows, static_cast<std::uint64_t>(rowBytes), bits,
                                         channels, redFirst};

                const auto texture = MemoryPool::instance().texture(test::gpuQueue(), test::textureDesc(kCols, kRows));
                InterleavedToTexture(test::gpuQueue(), layout, texture).process();
                finish();
                const cv::Mat rgba = read(texture);
                double worst = 0.0;
                for (int y = 0; y < kRows; ++y) {
                    for (int x = 0; x < kCols; ++x) {
                        const auto sample = [&](int c) {
                            return bits == 16 ? pixels.ptr<std::uint16_t>(y)[x * channels + c]
                                              : pixels.ptr<std::uint8_t>(y)[x * channels + c];
                        };
                        const cv::Vec4f got = rgba.at<cv::Vec4f>(y, x);
                        for (int c = 0; c < 3; ++c) {
                            // Maps a texture component to its place in memory: with blue first,
                            // red (c = 0) is sample 2 and blue (c = 2) is sample 0.
                            const int at = redFirst ? c : 2 - c;
                            worst = std::max(worst, std::abs(got[c] - sample(at) / maximum));
                        }
                        // Three-channel pixels have no alpha to compare with, so the texture must
                        // hold 1.0 there.
                        worst = std::max(worst, std::abs(got[3] - (channels == 4 ? sample(3) / maximum : 1.0)));
                    }
                }
                // Neighbouring floats just below 1 are about 6e-8 apart, so the limit allows for
                // rounding to float and little more.
                EXPECT_LE(worst, 1e-7);

                const cv::Mat original = pixels.clone();
                // Cleared first, so that leftover samples cannot pass for a result. The comparison
                // follows process() without finish(), so the bytes must be in host memory when
                // process() returns.
                pixels.setTo(0);
                TextureToInterleaved(test::gpuQueue(), texture, layout).process();
                EXPECT_EQ(cv::norm(pixels, original, cv::NORM_INF), 0.0) << "read and written back unchanged";
                // Checked after both directions, so a stray write by either transfer would show
                // here.
                for (int y = 0; y < kRows; ++y)
                    for (int b = rowBytes - kPadding; b < rowBytes; ++b)
                        ASSERT_EQ(bytes.at<std::uint8_t>(y, b), kSentinel) << "row " << y << " byte " << b;
            }
        }
    }
}

TEST(InterleavedTransfer, RefusesPixelsItDoesNotRead) {
    constexpr int kCols = 8, kRows = 4;
    // Room for four 16-bit channels per pixel, more than the 8-bit BGR layout below needs.
    std::vector<std::uint16_t> storage(kCols * kRows * 4);
    const auto texture = MemoryPool::instance().texture(test::gpuQueue(), test::textureDesc(kCols, kRows));
    const InterleavedPixels good{storage.data(), kCols, kRows, kCols * 3, 8, 3, false};
    struct Case {
        const char* name;
        InterleavedPixels pixels;
    };
    std::vector<Case> cases;
    // Applies one change to a copy of the well-formed layout, so the cases stay independent of
    // each other.
    const auto with = [&](const char* name, auto change) {
        InterleavedPixels pixels = good;
        change(pixels);
        cases.push_back({name, pixels});
    };
    with("no pixels", [](InterleavedPixels& p) { p.data = nullptr; });
    with("12-bit components", [](InterleavedPixels& p) { p.bits = 12; });
    with("two channels", [](InterleavedPixels& p) { p.channels = 2; });
    with("another width", [](InterleavedPixels& p) { p.width = kCols + 1; });
    with("another height", [](InterleavedPixels& p) { p.height = kRows - 1; });
    with("rows shorter than a row of pixels", [](InterleavedPixels& p) { p.row_bytes = kCols * 3 - 1; });
    // Rows of 49 bytes are long enough for eight 16-bit BGR pixels, which need 48, but do not
    // divide into 2-byte samples.
    with("odd rows of 16-bit components", [](InterleavedPixels& p) {
        p.bits = 16;
        p.row_bytes = kCols * 6 + 1;
    });
    with("rows beyond 2 GB", [](InterleavedPixels& p) {
        // Widened before the addition, since adding 1 to the largest int32 value would overflow.
        p.row_bytes = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructors themselves must throw: process() is never reached, so bad pixels are
        // refused before a transfer is started.
        EXPECT_THROW(InterleavedToTexture(test::gpuQueue(), c.pixels, texture), std::invalid_argument);
        EXPECT_THROW(TextureToInterleaved(test::gpuQueue(), texture, c.pixels), std::invalid_argument);
    }
    EXPECT_THROW(decodedToTexture(test::gpuQueue(), cv::Mat(4, 4, CV_32FC3)), std::invalid_argument);
    EXPECT_THROW(textureToBGR(test::gpuQueue(), texture, CV_32F), std::invalid_argument);
}

} // namespace
} // namespace lumivant
