// Host images into textures: decoding, the fixed depth scales, channel conversion and uploads.
#include "gpu/HostImageConversion.h"
#include "gpu/TextureInput.h"
#include "processor/StreamInput.h"
#include "TextureTestUtils.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace lumivant {
namespace {

// The failure is recorded with ADD_FAILURE because GoogleTest's fatal assertions need a function
// returning void. The test then goes on with whatever bytes there are. OpenCV expects colour
// images in blue, green, red order.
std::vector<std::uint8_t> encode(const cv::Mat& image, const std::string& extension) {
    std::vector<std::uint8_t> bytes;
    if (!cv::imencode(extension, image, bytes))
        ADD_FAILURE() << "could not encode a " << extension << " fixture";
    return bytes;
}

TEST(TextureInput, EightBitBgrBecomesRgbaScaledBy256) {
    // cv::Mat takes rows before columns, so this image is 5 wide and 3 high, as the size checks
    // below expect.
    cv::Mat bgr(3, 5, CV_8UC3, cv::Scalar(10, 128, 255)); // blue 10, green 128, red 255
    TextureInput input(test::gpuQueue(), TextureDesc::rgba32float);
    const Error error = input.load_from_data(encode(bgr, ".png"));
    ASSERT_TRUE(error.ok()) << error.message();
    ASSERT_TRUE(input.get_texture());
    EXPECT_EQ(input.get_texture()->get_type(), TextureDesc::i2D);
    const auto image = test::download(input.get_texture());
    ASSERT_EQ(image.width, 5u);
    ASSERT_EQ(image.height, 3u);
    // Texel (4, 2) is the last one, so a wrong row length would show. Red and blue have changed
    // places, and 255 becomes 255 / 256 = 0.99609375, not 1; the added alpha is scaled the same
    // way. Dividing by 256 is exact in float, which allows a tolerance of zero.
    test::expectTexelNear(image.at(4, 2), {0.99609375f, 0.5f, 10.0f / 256.0f, 255.0f / 256.0f}, 0.0f);
}

TEST(TextureInput, SixteenBitGreyKeepsOrScalesItsValues) {
    cv::Mat grey(2, 2, CV_16UC1, cv::Scalar(40000));
    const auto png = encode(grey, ".png");
    struct Case {
        TextureDesc::PixelFormat format;
        std::uint16_t expected_value;
        std::uint16_t expected_alpha;
    };
    for (const Case c : {Case{TextureDesc::rgba16uint, 40000, 65535}}) {
        TextureInput input(test::gpuQueue(), c.format);
        std::vector<std::uint8_t> bytes;
        std::uint64_t w = 0, h = 0, channels = 0;
        ASSERT_TRUE(input.decode_image(png, bytes, w, h, channels).ok());
        // Four texels of four 16-bit components take 32 bytes. A size counted in components would
        // be 16 and would cut the image in half.
        ASSERT_EQ(bytes.size(), 2u * 2u * 4u * sizeof(std::uint16_t)); // every byte, not one per component
        // The decoder returns raw bytes whatever the format, so the caller has to read them with
        // the component type of that format. Index 0 is the first texel's red and index 3 its
        // alpha.
        const auto* values = reinterpret_cast<const std::uint16_t*>(bytes.data());
        EXPECT_EQ(values[0], c.expected_value);
        EXPECT_EQ(values[3], c.expected_alpha);
    }
    TextureInput eight(test::gpuQueue(), TextureDesc::rgba8uint);
    std::vector<std::uint8_t> bytes;
    std::uint64_t w = 0, h = 0, channels = 0;
    ASSERT_TRUE(eight.decode_image(png, bytes, w, h, channels).ok());
    EXPECT_EQ(channels, 4u);
    // 40000 / 256 is 156.25, stored as 156. Alpha comes from 65535, whose 256th part is just under
    // 256, and must end at 255 without wrapping to 0.
    EXPECT_EQ(bytes[0], 40000 / 256);
    EXPECT_EQ(bytes[3], 255);
}

TEST(TextureInput, RefusesUnsupportedDepthBeforeChannels) {
    // The texture input reads PNG (the artwork and the look-up images): other bytes, such as a
    // 16-bit signed TIFF, are refused with the decoder's reason and make no texture.
    TextureInput input(test::gpuQueue(), TextureDesc::rgba32float);
    // This refusal comes from decoding and has code 400; the refusals by type further down come
    // from convert_to_rgba with code 300.
    const Error error = input.load_from_data(encode(cv::Mat(4, 4, CV_16SC1, cv::Scalar(1)), ".tiff"));
    EXPECT_EQ(error.value(), 400);
    EXPECT_NE(error.message().find("Not a PNG image"), std::string::npos) << error.message();
    EXPECT_FALSE(input.get_texture());

    // Depth is checked before channels.

    struct Case {
        int type;
        const char* message;
    };
    // The first case is wrong in both depth and channel count, and the depth message is expected,
    // which fixes the order of the checks. The other two have an accepted depth, so only their 2
    // and 5 channels can be refused.
    for (const Case c : {Case{CV_16SC2, "Image pixel depth is not supported"},
                         Case{CV_8UC2, "Image channels depth is not supported"},
                         Case{CV_32FC(5), "Image channels depth is not supported"}}) {
        cv::Mat image(3, 3, c.type);
        // The conversion is called directly because PNG cannot carry signed or float samples, so
        // such images would never get past the decoder.
        const Error e = convert_to_rgba(image, TextureDesc::rgba32float);
        EXPECT_EQ(e.value(), 300) << c.message;
        EXPECT_EQ(e.message(), c.message);
    }
}

TEST(TextureInput, DepthScalesPerPixelFormat) {
    // The expected values follow from one full scale per depth: 256 for 8 bits, 65536 for 16 bits
    // and 1 for float. A value is multiplied by the target's scale over the source's: 8-bit 200
    // becomes 200 x 65536 / 256 = 51200, and float 0.5 becomes 128 in 8 bits.
    struct Case {
        int depth;
        double value;
        TextureDesc::PixelFormat format;
        double expected;
    };
    const Case cases[] = {
        {CV_8U, 255, TextureDesc::rgba32float, 255.0 / 256.0},
        {CV_8U, 200, TextureDesc::rgba16uint, 200 * 256},
        {CV_16U, 40000, TextureDesc::rgba32float, 40000 / 65536.0},
        {CV_16U, 40000, TextureDesc::rgba8uint, 156},
        {CV_32F, 0.5, TextureDesc::rgba8uint, 128},
        {CV_32F, 0.25, TextureDesc::rgba16uint, 16384},
        {CV_16U, 1000, TextureDesc::rgba16uint, 1000},
        {CV_32F, 0.75, TextureDesc::rgba32float, 0.75},
    };
    for (const Case& c : cases) {
        cv::Mat image(1, 1, CV_MAKETYPE(c.depth, 1), cv::Scalar(c.value));
        // The conversion works in place: the one-channel image itself becomes a four-channel one
        // of the target's depth.
        ASSERT_TRUE(convert_to_rgba(image, c.format).ok());
        ASSERT_EQ(image.channels(), 4);
        cv::Mat as_double;
        // Mat::at needs the exact element type, so the results of all formats are first brought to
        // double and read in one way.
        image.convertTo(as_double, CV_64FC4);
        EXPECT_NEAR(as_double.at<cv::Vec4d>(0, 0)[0], c.expected, 1e-6) << c.depth << " -> " << c.format;
    }
}

TEST(TextureInput, DepthsTheColourConversionRefusesAreRefused) {
    // OpenCV's colour conversion takes 8-bit unsigned, 16-bit unsigned and 32-bit float images;
    // a 32-bit signed grey or BGR image once passed with an alpha of INT_MAX / 2^24 (about 128).
    for (const int depth : {CV_32S, CV_8S, CV_64F, CV_16F}) {
        // Four channels are refused as well, although such an image needs no channel added. These
        // depths give code 400, unlike the 16-bit signed image above with its 300.
        for (const int channels : {1, 3, 4}) {
            cv::Mat image(2, 3, CV_MAKETYPE(depth, channels), cv::Scalar::all(1));
            const Error error = convert_to_rgba(image, TextureDesc::rgba32float);
            EXPECT_EQ(error.value(), 400) << "depth " << depth << ", " << channels << " channels";
            EXPECT_NE(error.message().find("Unsupported depth"), std::string::npos) << error.message();
        }
    }
    // What it takes gains the type's maximum as alpha.
    struct Case {
        int depth;
        double alpha;
    };
    for (const Case c : {Case{CV_8U, 255.0 / 256.0}, Case{CV_16U, 65535.0 / 65536.0}, Case{CV_32F, 1.0}}) {
        for (const int channels : {1, 3}) {
            // The colours are all zero, so a non-zero fourth component can only be the added
            // alpha.
            cv::Mat image(1, 1, CV_MAKETYPE(c.depth, channels), cv::Scalar::all(0));
            ASSERT_TRUE(convert_to_rgba(image, TextureDesc::rgba32float).ok());
            // An integer image without alpha therefore ends slightly below fully opaque: 255 / 256
            // or 65535 / 65536. Only a float image gets exactly 1. These fractions are exact in
            // float, so comparing them as doubles is sound.
            EXPECT_DOUBLE_EQ(image.at<cv::Vec4f>(0, 0)[3], c.alpha) << c.depth << "/" << channels;
        }
    }
}

TEST(TextureInput, UndecodableBytesKeepThePreviousTexture) {
    TextureInput input(test::gpuQueue(), TextureDesc::rgba32float);
    ASSERT_TRUE(input.load_from_data(encode(cv::Mat(2, 2, CV_8UC1, cv::Scalar(7)), ".png")).ok());
    const auto before = input.get_texture();
    // One input is empty and the other too short to be an image; both must give an error with a
    // message.
    for (const auto& bytes : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{1, 2, 3, 4, 5}}) {
        const Error error = input.load_from_data(bytes);
        EXPECT_EQ(error.value(), 400);
        EXPECT_FALSE(error.message().empty());
        // The pointers are compared, so the input must still hold the very same texture object,
        // not an equal copy.
        EXPECT_EQ(input.get_texture(), before);
    }
}

TEST(TextureInput, BufferShapesChooseTheTextureType) {
    TextureInput input(test::gpuQueue(), TextureDesc::rgba32float);
    std::vector<float> line(64 * 4, 0.5f);
    // Height 1 with no depth given makes a 1D texture; a depth of 16 below makes a 3D one.
    ASSERT_TRUE(input.load_from_buffer(line, 64, 1).ok());
    EXPECT_EQ(input.get_texture()->get_type(), TextureDesc::i1D);
    std::vector<float> cube(16 * 16 * 16 * 4, 0.25f);
    ASSERT_TRUE(input.load_from_buffer(cube.data(), 16, 16, 16).ok());
    EXPECT_EQ(input.get_texture()->get_type(), TextureDesc::i3D);
    EXPECT_EQ(input.get_texture()->get_depth(), 16u);
    // The same 16 x 16 x 16 values that load_from_buffer has just accepted are refused here with
    // code 300.
    EXPECT_EQ(input.load_from_cube(cube, 16).value(), 300);
    EXPECT_EQ(input.load_from_platform_image(nullptr).value(), 300);
}

TEST(TextureInput, HostVectorsShorterThanTheirTexelsAreRefused) {
    TextureInput input(test::gpuQueue(), TextureDesc::rgba32float);
    ASSERT_TRUE(input.load_from_buffer(std::vector<float>(8 * 4, 0.5f), 8, 1).ok());
    const auto before = input.get_texture();
    // 8 x 1 texels need 32 floats and the vector has 31, so even one missing component is refused.
    EXPECT_EQ(input.load_from_buffer(std::vector<float>(8 * 4 - 1, 0.5f), 8, 1).value(), 603);
    // Bytes of an 8-bit format: 4 per texel; of a float format: 16 per texel.
    EXPECT_EQ(input.load_from_buffer(std::vector<std::uint8_t>(8 * 4), 8, 1).value(), 603);
    // 128 bytes hold 8 texels of 16 bytes, but 8 x 2 needs 256. The same 128 bytes are accepted
    // for 8 x 1 below, so the size check depends on the whole shape.
    EXPECT_EQ(input.load_from_buffer(std::vector<std::uint8_t>(8 * 16), 8, 2, 1).value(), 603);
    EXPECT_EQ(input.get_texture(), before);
    EXPECT_TRUE(input.load_from_buffer(std::vector<std::uint8_t>(8 * 16), 8, 1).ok());

    TextureInput bytes(test::gpuQueue(), TextureDesc::rgba8uint);
    // 4 x 4 x 4 texels of 4 bytes are exactly the 256 bytes given; a depth of 5 would need 320 and
    // is refused, so depth counts in the check too.
    EXPECT_TRUE(bytes.load_from_buffer(std::vector<std::uint8_t>(4 * 4 * 4 * 4), 4, 4, 4).ok());
    EXPECT_EQ(bytes.load_from_buffer(std::vector<std::uint8_t>(4 * 4 * 4 * 4), 4, 4, 5).value(), 603);
}

TEST(StreamInput, PassThroughHoldsOneByPassSpace) {
    processor::ps::StreamInput input;
    ASSERT_EQ(input.spaces().size(), 1u);
    EXPECT_EQ(input.get_space(0).id, "by_pass");
    EXPECT_EQ(input.get_space(0).name, "By Pass");
    // An index outside the list, below or above, gives the Rec.709 space instead of failing, so a
    // caller cannot tell a bad index from the result alone.
    EXPECT_EQ(input.get_space(-1).id, "rec_709_g22");
    EXPECT_EQ(input.get_space(5).name, "Rec.709");
    ColorSpace again;
    again.id = "by_pass";
    // Only the id matches the stored space, since the name was not set; that is enough for add to
    // return false and leave the list as it was.
    EXPECT_FALSE(input.add(again));
    EXPECT_EQ(input.spaces().size(), 1u);
}

} // namespace
} // namespace lumivant
