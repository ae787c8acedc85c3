// The film kernels' colour library evaluated on the device, against the reference values and
// round trips a colour grader relies on.
#include "gpu/Function.h"
#include "gpu/MemoryHolder.h"
#include "gpu/TextureHolder.h"
#include "support/GpuTestEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace lumivant {
namespace {

const std::string kProgram = "tests/processor/kernels/color_library_kernels.cl";
using Colors = std::vector<std::array<float, 4>>;

Colors run(int function, const Colors& input) {
    const void* queue = test::gpuQueue();
    const auto count = static_cast<std::uint64_t>(input.size());
    auto in = MemoryHolder::Make(queue, input.data(), count * 16, 1);
    auto out = MemoryHolder::Make(queue, count * 16);
    Function kernel(queue, "kernel_test_color_library", true, kProgram);
    kernel.execute([&](CommandEncoder& e) {
        e.set(in, 0);
        e.set(out, 1);
        e.set(static_cast<std::int32_t>(function), 2);
        e.set(static_cast<std::int32_t>(count), 3);
        return CommandEncoder::Size{count, 1, 1};
    });
    Colors result(input.size());
    EXPECT_TRUE(out->get_contents(result.data(), count * 16).ok());
    return result;
}

void expectNear(const std::array<float, 4>& actual, const std::array<float, 4>& expected, float tolerance,
                int channels = 3) {
    for (int c = 0; c < channels; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << "channel " << c;
}

TEST(ColorLibrary, LabOfWhiteAndBlackAndLchOfGrey) {
    const Colors lab = run(0, {{1, 1, 1, 1}, {0, 0, 0, 1}});
    expectNear(lab[0], {100, 0, 0, 0}, 0.05f);
    expectNear(lab[1], {0, 0, 0, 0}, 1e-3f);
    // atan2(0, 0) is 0, which takes the "not positive" branch: hue 360.
    const Colors lch = run(2, {{50, 0, 0, 1}, {50, 0, 20, 1}});
    expectNear(lch[0], {50, 0, 360, 0}, 1e-3f);
    expectNear(lch[1], {50, 20, 90, 0}, 1e-2f);
}

TEST(ColorLibrary, LabToRgbClampsOutOfGamut) {
    const Colors rgb = run(1, {{50, 120, -120, 1}, {100, 0, 0, 1}});
    for (const auto& c : rgb)
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(c[i], 0.0f);
            EXPECT_LE(c[i], 1.0f);
        }
    expectNear(rgb[1], {1, 1, 1, 0}, 2e-3f);
}

TEST(ColorLibrary, HsvOfGreyAndRoundTrip) {
    const Colors hsv = run(4, {{0.4f, 0.4f, 0.4f, 1}, {1, 0, 0, 1}, {0.2f, 0.6f, 0.9f, 1}});
    expectNear(hsv[0], {0, 0, 0.4f, 0}, 1e-6f);
    expectNear(hsv[1], {0, 1, 1, 0}, 1e-5f);
    const Colors back = run(5, hsv);
    expectNear(back[2], {0.2f, 0.6f, 0.9f, 0}, 1e-5f);
}

TEST(ColorLibrary, RoundTripsOfTransferCurvesAndSpaces) {
    const Colors colours = {{0.02f, 0.3f, 0.9f, 1}, {0.5f, 0.5f, 0.5f, 0.25f}, {0.9f, 0.1f, 0.35f, 1}};
    struct Case {
        int function;
        float tolerance;
        int channels;
    };
    // yuv_n, video-range yuv, Rec.709, Rec.2020, ACES AP0 <-> ACEScct, linear RGB <-> ACEScct,
    // sRGB, linear RGB <-> XYZ.
    for (const Case& c : {Case{6, 2e-4f, 3}, Case{7, 0.01f, 3}, Case{8, 1e-5f, 3}, Case{9, 1e-5f, 3},
                          Case{11, 1e-4f, 4}, Case{12, 1e-4f, 4}, Case{13, 1e-5f, 3}, Case{15, 1e-5f, 4}}) {
        SCOPED_TRACE(c.function);
        const Colors out = run(c.function, colours);
        for (std::size_t i = 0; i < colours.size(); ++i)
            expectNear(out[i], colours[i], c.tolerance, c.channels);
    }
}

// The library's power (x^y for x >= 0, y > 0, through its own log2) against the host's over the
// values colours take, with the exponents the curves use: within a few millionths of the value
// (exp2 of a float log2 loses about one rounding of log2 x times y).
TEST(ColorLibrary, PowerMatchesTheHost) {
    Colors input;
    for (const float y : {1.0f / 3.0f, 0.45f, 1.0f / 2.4f, 2.4f, 1.0f / 0.45f, 4.5f})
        for (float x = 1e-6f; x < 1e4f; x *= 1.37f)
            input.push_back({x, x * 1.1f, x * 1.2f, y});
    input.push_back({0.0f, 1.0f, 0.70710677f, 2.4f}); // 0, 1 and the split of the mantissa
    const Colors out = run(27, input);
    for (std::size_t i = 0; i < input.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            const double expected = std::pow(static_cast<double>(input[i][c]), static_cast<double>(input[i][3]));
            ASSERT_NEAR(out[i][c], expected, 5e-6 * expected) << input[i][c] << " ^ " << input[i][3];
        }
}

TEST(ColorLibrary, AcesCctLimitsAndLuma) {
    const Colors limits = run(10, {{1.4679963120447153f, 0, 0, 0}, {2.0f, 0.5f, 0, 0}});
    EXPECT_EQ(limits[0][0], 65504.0f);
    EXPECT_NEAR(limits[0][1], 0.0729055341958355f, 1e-7f);
    EXPECT_EQ(limits[1][0], 65504.0f);
    // Mid grey of ACES (0.18) sits near 0.4135 in ACEScct.
    const Colors grey = run(14, {{0.18f, 0.18f, 0.18f, 1}});
    expectNear(grey[0], {0.4135f, 0.4135f, 0.4135f, 1}, 2e-3f, 4);
    const Colors luma = run(16, {{1, 0, 0, 0}, {0.2f, 0.7f, 0.1f, 0}});
    EXPECT_NEAR(luma[0][0], 0.299f, 1e-6f);
    EXPECT_NEAR(luma[1][1], 0.7f, 1e-7f);
}

// Every conversion one way against published values (colour-science references for sRGB, CIE
// L*a*b* with the D65 white, BT.601, BT.709, BT.2020 and ACES), so that a constant wrong in both
// directions of a round trip shows.
TEST(ColorLibrary, ConversionsMatchPublishedReferenceValues) {
    struct Case {
        const char* what;
        int function;
        std::array<float, 4> in;
        std::array<float, 4> expected;
        float tolerance;
    };
    const Case cases[] = {
        // sRGB primaries in CIE L*a*b* (D65, 2 degree observer).
        {"Lab of sRGB red", 0, {1, 0, 0, 1}, {53.24f, 80.09f, 67.20f, 0}, 0.05f},
        {"Lab of sRGB green", 0, {0, 1, 0, 1}, {87.73f, -86.18f, 83.18f, 0}, 0.05f},
        {"Lab of sRGB blue", 0, {0, 0, 1, 1}, {32.30f, 79.19f, -107.86f, 0}, 0.05f},
        {"Lab of sRGB mid grey", 0, {0.5f, 0.5f, 0.5f, 1}, {53.39f, 0, 0, 0}, 0.05f},
        {"sRGB of Lab red", 1, {53.24f, 80.09f, 67.20f, 1}, {1, 0, 0, 0}, 2e-3f},
        {"sRGB of Lab blue", 1, {32.30f, 79.19f, -107.86f, 1}, {0, 0, 1, 0}, 2e-3f},
        // XYZ (0..100) of sRGB red: the first column of the sRGB matrix.
        {"XYZ of sRGB red", 25, {1, 0, 0, 1}, {41.24f, 21.26f, 1.93f, 0}, 1e-3f},
        // LCh: C = sqrt(a² + b²), h in degrees; a negative angle wraps to 360 - |h|.
        {"LCh of (50, 20, 20)", 2, {50, 20, 20, 1}, {50, 28.2843f, 45, 0}, 1e-3f},
        {"LCh of (50, -20, -20)", 2, {50, -20, -20, 1}, {50, 28.2843f, 225, 0}, 1e-3f},
        {"Lab of LCh (60, 10, 90)", 26, {60, 10, 90, 1}, {60, 0, 10, 0}, 1e-3f},
        // HSV: max 0.9 (blue), min 0.2: s = 0.7 / 0.9, h = (4 + (r - g) / d) / 6.
        {"HSV of (0.2, 0.6, 0.9)",
         4,
         {0.2f, 0.6f, 0.9f, 1},
         {(4.0f - 0.4f / 0.7f) / 6.0f, 0.7f / 0.9f, 0.9f, 0},
         1e-5f},
        {"RGB of HSV (1/3, 1, 1)", 5, {1.0f / 3.0f, 1, 1, 1}, {0, 1, 0, 0}, 1e-5f},
        // BT.601 YUV of red and blue.
        {"YUV of red", 17, {1, 0, 0, 1}, {0.299f, -0.14713f, 0.615f, 0}, 1e-6f},
        {"YUV of blue", 17, {0, 0, 1, 1}, {0.114f, 0.436f, -0.10001f, 0}, 1e-6f},
        // Studio swing: white 235/128/128, black 16/128/128, red about 81.5/90.3/240.
        {"video YUV of white", 18, {255, 255, 255, 1}, {235, 128, 128, 0}, 0.05f},
        {"video YUV of black", 18, {0, 0, 0, 1}, {16, 128, 128, 0}, 1e-4f},
        {"video YUV of red", 18, {255, 0, 0, 1}, {81.535f, 90.26f, 239.945f, 0}, 1e-3f},
        // BT.709 OETF 1.099 L^0.45 - 0.099 (4.5 L below 0.018): 18 % grey encodes to 0.409;
        // BT.2020 with its 12-bit constants 1.0993 and 0.0993 (4.5 L below 0.0181).
        {"Rec.709 of 0.18", 19, {0.18f, 0.01f, 1, 1}, {0.409008f, 0.045f, 1, 0}, 2e-5f},
        {"Rec.2020 of 0.18", 20, {0.18f, 0.0181f / 2, 1, 1}, {0.408847f, 0.040725f, 1, 0}, 2e-5f},
        // sRGB decoding: 0.5 is 0.2140 linear; 0.04045 sits on the linear segment.
        {"linear of sRGB 0.5", 21, {0.5f, 0.04045f, 1, 1}, {0.214041f, 0.0031308f, 1, 0}, 1e-6f},
        // Linear Rec.709 to XYZ: white is D65 (0.9505, 1, 1.0891), red the matrix's first column.
        {"XYZ of linear white", 22, {1, 1, 1, 0.5f}, {0.95046f, 1, 1.08906f, 0.5f}, 1e-4f},
        {"XYZ of linear red", 22, {1, 0, 0, 1}, {0.41239f, 0.21264f, 0.01933f, 1}, 1e-5f},
        // ACES: AP0 to AP1 is the published AP0_2_AP1 matrix; AP1 white is the ACES white point
        // (x 0.32168, y 0.33767: X = 0.95265, Z = 1.00883).
        {"AP1 of AP0 red", 23, {1, 0, 0, 1}, {1.4514393f, -0.0765538f, 0.0083161f, 0}, 1e-5f},
        {"AP1 of AP0 (0.2, 0.5, 0.9)",
         23,
         {0.2f, 0.5f, 0.9f, 1},
         {1.4514393f * 0.2f - 0.2365107f * 0.5f - 0.2149286f * 0.9f,
          -0.0765538f * 0.2f + 1.1762297f * 0.5f - 0.0996759f * 0.9f,
          0.0083161f * 0.2f - 0.0060324f * 0.5f + 0.9977163f * 0.9f, 0},
         1e-5f},
        {"XYZ of AP1 white",
         24,
         {1, 1, 1, 1},
         {0.32168f / 0.33767f, 1, (1 - 0.32168f - 0.33767f) / 0.33767f, 0},
         1e-5f},
        // ACEScct: 1.0 linear is (log2 1 + 9.72) / 17.52 = 0.5548; 0 is ACES_CCT_MIN.
        {"ACEScct of 1 and 0", 10, {0.5547945f, 1.0f, 0, 0}, {1.0f, 0.5547945f, 0, 0}, 1e-5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectNear(run(c.function, {c.in})[0], c.expected, c.tolerance, c.function == 22 ? 4 : 3);
    }
    EXPECT_NEAR(run(10, {{0, 0, 0, 0}})[0][1], 0.0729055341958355f, 1e-7f);
}

TEST(ColorLibrary, LineColorsMirrorLeftAndPullInRight) {
    const void* queue = test::gpuQueue();
    constexpr std::uint64_t w = 8;
    std::vector<float> ramp(w * 4 * 4, 1.0f);
    for (std::uint64_t y = 0; y < 4; ++y)
        for (std::uint64_t x = 0; x < w; ++x)
            ramp[(y * w + x) * 4] = static_cast<float>(x) / (w - 1);
    auto image = TextureHolder::Make(queue, test::textureDesc(w, 4), ramp.data());
    auto out = MemoryHolder::Make(queue, w * 4 * 16);
    Function kernel(queue, "kernel_test_line_colors", true, kProgram);
    kernel.execute([&](CommandEncoder& e) {
        e.bind(image, out, std::int32_t{2});
        return CommandEncoder::Size{w, 4, 1};
    });
    Colors rows(w * 4);
    ASSERT_TRUE(out->get_contents(rows.data(), w * 4 * 16).ok());
    // Samples are taken at position / size with the linear sampler: texel x reads between x-1 and x.
    auto at = [&](float x) { return (x - 0.5f) / (w - 1); };
    // x = 0: left neighbour -2 mirrors to +2.
    EXPECT_NEAR(rows[w + 0][0], at(2.0f), 1e-3f);
    // x = 7: right neighbour 9 is pulled in to width - radius = 6.
    EXPECT_NEAR(rows[w + 7][2], at(6.0f), 1e-3f);
    EXPECT_NEAR(rows[w + 4][1], at(4.0f), 1e-3f);
}

} // namespace
} // namespace lumivant
