// Kernels of the program without a host class of their own, launched as plain Functions, and the
// smaller host classes around them.
#include "gpu/CLut.h"
#include "gpu/CommandEncoder.h"
#include "gpu/Function.h"
#include "gpu/MemoryHolder.h"
#include "gpu/OverlayKernel.h"
#include "gpu/UnaryKernel.h"
#include "state/ColorSpace.h"
#include "TransferCurves.h"
#include "SamplingReference.h"
#include "TextureTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumivant {
namespace {

using test::Texel;

// Red steps by column through 0.01, 0.31 and 0.61 and blue by row through 0 and 0.2, while green
// stays at 0.5 and alpha at 0.4. Texel (0, 0) thus has a red value near black and a green one in
// the mid range, which the two branches of the transfer curve need.
test::HostImage gammaInput() {
    return test::makeImage(3, 2, [](std::uint64_t x, std::uint64_t y) {
        return Texel{0.01f + 0.3f * x, 0.5f, 0.2f * y, 0.4f};
    });
}

test::HostImage runGamma(int direction, float impact) {
    const LMVT_GammaParameters params = test::rec709GammaParameters();
    const auto source = test::upload(gammaInput());
    const auto destination = test::emptyTexture(3, 2);
    Function gamma(test::gpuQueue(), "kernel_gamma", true, {});
    gamma.execute([&](CommandEncoder& encoder) {
        // The enum value is cast so that the kernel receives a direction of exactly 32 bits.
        encoder.bind(source, destination, CommandEncoder::bytes_of(params), static_cast<std::int32_t>(direction),
                     impact);
        return CommandEncoder::Size{3, 2, 1};
    });
    return test::download(destination);
}

// The cases that change nothing are compared exactly over the whole image, since even a rounding
// difference would mean the curve had been applied. Only the forward run gets a tolerance.
TEST(GammaKernel, ImpactZeroAndNoneKeepTheSource) {
    const auto input = gammaInput();
    EXPECT_EQ(runGamma(LMVT_Forward, 0.0f).values, input.values);
    EXPECT_EQ(runGamma(LMVT_None, 1.0f).values, input.values);
    const auto forward = runGamma(LMVT_Forward, 1.0f);
    // 0.01 lies below the Rec. 709 break at 0.018, so the linear part applies: 4.5 x 0.01 = 0.045.
    EXPECT_NEAR(forward.at(0, 0)[0], 0.045f, 1e-6f);
    // 0.5 lies above the break and takes the power part, about 0.7055.
    EXPECT_NEAR(forward.at(1, 0)[1], 1.099f * std::pow(0.5f, 0.45f) - 0.099f, 1e-5f);
    EXPECT_EQ(forward.at(1, 0)[3], 0.4f);
}

// On a constant image every tap reads the same value, so the result is that value times the sum of
// the weights. This checks their normalisation only; the next test checks each weight and offset.
TEST(ResizeKernels, GaussAndLanczosKeepAConstantImage) {
    const Texel value{0.25f, 0.5f, 0.75f, 1.0f};
    const auto source = test::upload(test::constantImage(16, 12, value));
    for (const char* name : {"kernel_gauss", "kernel_lanczos"}) {
        const auto destination = test::emptyTexture(16, 12);
        Function resize(test::gpuQueue(), name, true, {});
        resize.execute([&](CommandEncoder& encoder) {
            encoder.bind(source, destination, math::float2{1.0f, 0.0f});
            return CommandEncoder::Size{16, 12, 1};
        });
        const auto result = test::download(destination);
        // Lanczos weights sum to 0.99996, not exactly 1.
        test::expectTexelNear(result.at(7, 5), value, 1e-4f);
    }
}

TEST(ResizeKernels, GaussAndLanczosOnANonConstantImageMatchTheirFormulas) {
    const auto source = test::impulseRampChecker(15, 11);
    const auto uploaded = test::upload(source);
    struct Case {
        const char* name;
        // Weights after the first count twice in the sum: for the Gauss case 5/17 + 2 x 6/17 = 1.
        std::vector<double> weights; // centre, then each offset k = 1, 2, ... on both sides
        // A fractional step relies on linear sampling. Around a texel centre, an offset of 4/3
        // mixes 2/3 of the first neighbour with 1/3 of the second, so the 6/17 tap becomes 4/17
        // and 2/17, and three reads cover the five weights 2, 4, 5, 4, 2 over 17.
        double step;                 // the offset of tap k is k x step texels along the direction
    };
    const Case cases[] = {
        {"kernel_gauss", {5.0 / 17.0, 6.0 / 17.0}, 4.0 / 3.0},
        {"kernel_lanczos", {0.38026, 0.27667, 0.08074, -0.02612, -0.02143}, 1.0},
    };
    for (const Case& c : cases) {
        for (const auto& [dx, dy] : {std::pair{1.0f, 0.0f}, std::pair{0.0f, 1.0f}}) {
            // The first size equals the source's, the second makes the kernel resample as well.
            // Both sides must stay above 1, because the coordinates below divide by w - 1 and h -
            // 1.
            for (auto [w, h] : {std::pair{15u, 11u}, std::pair{9u, 6u}}) {
                const auto destination = test::emptyTexture(w, h);
                Function resize(test::gpuQueue(), c.name, true, {});
                resize.execute([&](CommandEncoder& encoder) {
                    encoder.bind(uploaded, destination, math::float2{dx, dy});
                    return CommandEncoder::Size{w, h, 1};
                });
                const auto result = test::download(destination);
                for (std::uint64_t y = 0; y < h; ++y)
                    for (std::uint64_t x = 0; x < w; ++x) {
                        // Normalised coordinates: 0 at the first destination texel, 1 at the last.
                        const double u = static_cast<double>(x) / (w - 1);
                        const double v = static_cast<double>(y) / (h - 1);
                        std::vector<std::pair<double, Texel>> terms{
                            {c.weights[0], test::linearNormalized(source, u, v)}};
                        for (std::size_t k = 1; k < c.weights.size(); ++k) {
                            // Taps are spaced in source texels, whatever the destination size: a
                            // step of 1 along x is 1/15 in normalised coordinates for the 9 x 6
                            // result too.
                            const double ou = k * c.step * dx / source.width;
                            const double ov = k * c.step * dy / source.height;
                            terms.push_back({c.weights[k], test::linearNormalized(source, u + ou, v + ov)});
                            terms.push_back({c.weights[k], test::linearNormalized(source, u - ou, v - ov)});
                        }
                        SCOPED_TRACE(::testing::Message() << c.name << " direction " << dx << "," << dy << " " << w
                                                          << "x" << h << " at " << x << "," << y);
                        test::expectTexelNear(result.at(x, y), test::weighted(terms), 1e-4f);
                    }
            }
        }
    }
}

TEST(BoxBlurKernels, SlidingMeanRepeatsTheLineEnds) {
    // On a ramp with even steps the mean of three neighbours is the middle value, so only the two
    // ends change and show how the border is treated.
    const std::vector<float> row{0, 3, 6, 9, 12, 15, 18, 21};
    std::vector<float> input;
    for (int y = 0; y < 3; ++y)
        input.insert(input.end(), row.begin(), row.end());
    const auto source = MemoryHolder::Make(test::gpuQueue(), input.data(), input.size() * sizeof(float), 1);
    const auto target = MemoryHolder::Make(test::gpuQueue(), input.size() * sizeof(float));
    std::vector<float> out(input.size());
    // One radius-1 pass of `kernel` over the 8 x 3 buffer on `size` work items, read back into out.
    const auto blur = [&](const char* kernel, CommandEncoder::Size size) {
        Function pass(test::gpuQueue(), kernel, true, {});
        pass.execute([&](CommandEncoder& encoder) {
            encoder.set(source, 0);
            encoder.set(target, 1);
            // Arguments 2 to 4 are the width, the height and the radius.
            encoder.set(std::int32_t{8}, 2);
            encoder.set(std::int32_t{3}, 3);
            encoder.set(std::int32_t{1}, 4);
            return size;
        });
        // A failed ASSERT leaves only this lambda, so the callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to end the test as well.
        ASSERT_TRUE(target->get_contents(out.data(), out.size() * sizeof(float)).ok());
    };

    // One work item handles a whole row here, hence 3 of them; the vertical pass below uses one
    // for each of the 8 columns.
    ASSERT_NO_FATAL_FAILURE(blur("box_blur_horizontal_kernel", CommandEncoder::Size{1, 3, 1}));
    EXPECT_FLOAT_EQ(out[0], 1.0f);  // (0 + 0 + 3) / 3
    EXPECT_FLOAT_EQ(out[3], 9.0f);  // (6 + 9 + 12) / 3
    EXPECT_FLOAT_EQ(out[7], 20.0f); // (18 + 21 + 21) / 3
    // The last value of the third row, 2 x 8 + 7. Together with out[7] it shows that the window
    // stops at its own row: running on into the next one would give (18 + 21 + 0) / 3 = 13 for
    // out[7].
    EXPECT_FLOAT_EQ(out[16 + 7], 20.0f);

    // This pass reads the untouched source again, not the horizontal result, so its output is
    // compared with the input.
    ASSERT_NO_FATAL_FAILURE(blur("box_blur_vertical_kernel", CommandEncoder::Size{8, 1, 1}));
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_FLOAT_EQ(out[i], input[i]) << i; // equal rows stay equal
}

TEST(OpticalResolution, ZeroLossCopiesAndAConstantStaysConstant) {
    const auto image = test::makeImage(20, 10, [](std::uint64_t x, std::uint64_t y) {
        return Texel{x * 0.05f, y * 0.1f, 0.5f, 0.3f};
    });
    const auto copied = test::emptyTexture(20, 10);
    OpticalResolution(test::gpuQueue(), test::upload(image), copied, DeresolutionOptions{0, 0, 0, 0}).process();
    EXPECT_EQ(test::download(copied).values, image.values);

    const Texel value{0.6f, 0.6f, 0.6f, 1.0f};
    // The old alpha of 0.25 differs from the source's 1, so the result tells a written alpha from
    // one left as it was.
    const auto destination = test::upload(test::constantImage(20, 10, {0, 0, 0, 0.25f}));
    OpticalResolution blur(test::gpuQueue(), 3.0f);
    blur.process(test::upload(test::constantImage(20, 10, value)), destination);
    const auto result = test::download(destination);
    // A loss of 0 is the single weight 1: alpha is copied, not left alone.
    test::expectTexelNear(result.at(0, 0), {0.6f, 0.6f, 0.6f, 1.0f}, 1e-5f);
    // An inner texel, beside the corner above where the blur reaches past the image edge.
    test::expectTexelNear(result.at(11, 6), {0.6f, 0.6f, 0.6f, 1.0f}, 1e-5f);
}

TEST(GaussianBlur, SetRadiusKeepsTheAccuracy) {
    const auto texture = test::emptyTexture(8, 8);
    // The blur is never run here, so one texture can serve as both source and destination; only
    // the derived settings are read.
    GaussianBlur blur(test::gpuQueue(), texture, texture, 2.0f, {}, LMVT_ADDRESS_CLAMP, 0.01f);
    blur.set_radius({40.0f, 0.0f, 0.0f, 0.0f});
    // The cast throws std::bad_any_cast unless user_data holds exactly this type.
    const auto& options = std::any_cast<const GaussianBlurOptions&>(blur.get_options().user_data);
    EXPECT_EQ(options.accuracy, 0.01f);
    // Radius 40 brings channel 0 to a quarter scale on both axes, while channel 1, with radius 0,
    // has a row size of 0.
    EXPECT_EQ(blur.get_channel_scale(0), (std::array<float, 2>{0.25f, 0.25f}));
    EXPECT_EQ(blur.get_row_size(1), 0u);
}

TEST(OverlayKernel, HorizontalFlipMirrorsAsSizeMinusColumn) {
    // Each column has its own red value, 0.1 to 0.4, so a result texel reveals which overlay
    // column it came from.
    const auto overlay = test::upload(test::makeImage(4, 1, [](std::uint64_t x, std::uint64_t) {
        return Texel{0.1f * static_cast<float>(x + 1), 0.0f, 0.0f, 1.0f};
    }));
    const auto destination = test::emptyTexture(4, 1);
    OverlayKernel kernel(test::gpuQueue(), test::upload(test::constantImage(4, 1, {0, 0, 0, 1})), destination, overlay,
                         {1.0f, true, false}, LMVT_Bilinear);
    kernel.process();
    // The expected values come from the kernel's own scaled overlay, read after process(), so the
    // check concerns the flip and not the scaling.
    const auto scaled = test::download(kernel.get_scaled_overlay());
    const auto result = test::download(destination);
    // Column x shows overlay column 4 - x, clamped to the last column.
    EXPECT_NEAR(result.at(0, 0)[0], scaled.at(3, 0)[0], 1e-6f);
    // 4 - 1 = 3, so overlay column 3 appears twice.
    EXPECT_NEAR(result.at(1, 0)[0], scaled.at(3, 0)[0], 1e-6f);
    EXPECT_NEAR(result.at(2, 0)[0], scaled.at(2, 0)[0], 1e-6f);
    // 4 - 3 = 1, so overlay column 0 is not shown at all.
    EXPECT_NEAR(result.at(3, 0)[0], scaled.at(1, 0)[0], 1e-6f);
}

} // namespace
} // namespace lumivant

namespace lumivant {
namespace {

TEST(ProgramKernels, Bgr8BytesBecomeRgbaTexels) {
    // Two texels of three bytes each, with no padding between them.
    const std::vector<std::uint8_t> bgr{10, 20, 30, 40, 50, 60};
    const auto bytes = MemoryHolder::Make(test::gpuQueue(), bgr.data(), bgr.size(), 1);
    const auto destination = test::emptyTexture(2, 1);
    Function convert(test::gpuQueue(), "kernel_bgr8_to_texture", true, {});
    convert.execute([&](CommandEncoder& encoder) {
        encoder.bind(bytes, 0.5f, destination);
        return CommandEncoder::Size{2, 1, 1};
    });
    const auto result = test::download(destination);
    // Red comes from the third byte, 30 x 0.5 = 15: the factor applies to the raw byte value, with
    // no division by 255. Alpha has no byte and is set to 1.
    test::expectTexelNear(result.at(0, 0), {15.0f, 10.0f, 5.0f, 1.0f});
    test::expectTexelNear(result.at(1, 0), {30.0f, 25.0f, 20.0f, 1.0f});
}

TEST(ProgramKernels, Copy3DLutWritesTexelsInMemoryOrder) {
    CLut3DIdentity cube(test::gpuQueue(), {3, TextureDesc::rgba32float});
    const auto buffer = MemoryHolder::Make(test::gpuQueue(), 27 * 4 * sizeof(float));
    Function copy(test::gpuQueue(), "kernel_copy_3DLut", true, {});
    copy.execute([&](CommandEncoder& encoder) {
        encoder.bind(cube.get_texture(), buffer, std::uint32_t{4});
        return CommandEncoder::Size{3, 3, 3};
    });
    std::vector<float> values(27 * 4);
    ASSERT_TRUE(buffer->get_contents(values.data(), values.size() * sizeof(float)).ok());
    // x runs fastest, then y, then z: texel 5, so its floats start at index 20.
    const std::size_t i = (2 + 3 * 1 + 9 * 0) * 4; // texel (2, 1, 0)
    // With 3 points a side the identity holds coordinate / 2, giving (1, 0.5, 0). If x and z were
    // swapped, this place would hold texel (0, 1, 2), which is (0, 0.5, 1).
    EXPECT_FLOAT_EQ(values[i], 1.0f);
    EXPECT_FLOAT_EQ(values[i + 1], 0.5f);
    EXPECT_FLOAT_EQ(values[i + 2], 0.0f);
    EXPECT_FLOAT_EQ(values[i + 3], 1.0f);
}

TEST(ProgramKernels, GridDrawsACheckerboardOfGradients) {
    // With 25 texels a side the gradient divides by 24, reaching 1 at the last texel.
    const auto destination = test::emptyTexture(25, 25);
    Function grid(test::gpuQueue(), "kernel_grid", true, {});
    grid.execute([&](CommandEncoder& encoder) {
        encoder.bind(std::int32_t{0}, destination);
        return CommandEncoder::Size{25, 25, 1};
    });
    const auto result = test::download(destination);
    // The gradient is 0 here in any case, so blue is what tells a dark band from a lit one.
    test::expectTexelNear(result.at(0, 0), {0.0f, 0.0f, 0.0f, 1.0f});   // band (0, 0): dark
    // Column 2 is already in band 1. A texel is lit where just one of its two band numbers is odd,
    // and then holds x / 24 in red, y / 24 in green and 1 in blue.
    test::expectTexelNear(result.at(2, 0), {2.0f / 24.0f, 0.0f, 1.0f, 1.0f}); // band (1, 0): lit
    test::expectTexelNear(result.at(2, 2), {0.0f, 0.0f, 0.0f, 1.0f});   // band (1, 1): dark
}

} // namespace
} // namespace lumivant
