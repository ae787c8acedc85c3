// Fitting and compositing overlay images, and the embedded false-colour images.
#include "gpu/OverlayImages.h"
#include "gpu/OverlayKernel.h"
#include "gpu/TextureInput.h"
#include "gpu/FalseColorImageData.h"
#include "TextureTestUtils.h"

#include <gtest/gtest.h>

namespace lumivant {
namespace {

using test::Texel;

std::shared_ptr<TextureHolder> halfTexture(std::uint64_t width, std::uint64_t height) {
    // No texels are uploaded: the tests that use this look at sizes and offsets only and never run
    // the kernel.
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.pixel_format = TextureDesc::rgba16float;
    return TextureHolder::Make(test::gpuQueue(), desc);
}

TEST(OverlayKernel, FitsTheOverlayAndCentresItOnTheFreeAxis) {
    struct Case {
        std::uint64_t dw, dh;
        std::uint64_t sw, sh;
        float ox, oy;
    };
    // In the first case 3840 x 2160 is scaled by the smaller of 6000 / 3840 = 1.5625 and 4000 /
    // 2160 = 1.85, giving 6000 x 3375; the 625 rows left over are split, 312.5 above.
    const Case cases[] = {
        {6000, 4000, 6000, 3375, 0.0f, 312.5f},
        {1000, 1000, 999, 562, 0.5f, 0.0f}, // s in 32-bit floats gives 999 columns
        {1920, 1080, 1920, 1080, 0.0f, 0.0f},
    };
    const auto overlay = halfTexture(3840, 2160);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dw) + "x" + std::to_string(c.dh));
        // The fit is done on construction from the destination and the overlay, so no source is
        // needed to read it.
        OverlayKernel kernel(test::gpuQueue(), nullptr, halfTexture(c.dw, c.dh), overlay, {}, LMVT_Bilinear);
        ASSERT_TRUE(kernel.get_scaled_overlay());
        EXPECT_EQ(kernel.get_scaled_overlay()->get_width(), c.sw);
        EXPECT_EQ(kernel.get_scaled_overlay()->get_height(), c.sh);
        EXPECT_FLOAT_EQ(kernel.get_offset().x, c.ox);
        EXPECT_FLOAT_EQ(kernel.get_offset().y, c.oy);
    }
}

TEST(OverlayKernel, RefitStartsFromNoOffset) {
    // 200 x 100 doubles to 400 x 200, and half of the 200 free rows is the offset of 100.
    OverlayKernel kernel(test::gpuQueue(), nullptr, halfTexture(400, 400), halfTexture(200, 100), {}, LMVT_Bilinear);
    EXPECT_FLOAT_EQ(kernel.get_offset().y, 100.0f);
    const auto fitted = kernel.get_scaled_overlay();
    kernel.set_destination(halfTexture(400, 400));
    EXPECT_EQ(kernel.get_scaled_overlay(), fitted); // same size: no new fit
    EXPECT_FLOAT_EQ(kernel.get_offset().x, 0.0f);
    EXPECT_FLOAT_EQ(kernel.get_offset().y, 100.0f);
    // The scale is again 2, the smaller of 4 and 2, so the overlay stays 400 x 200 while the 400
    // free columns move the offset to x = 200.
    kernel.set_destination(halfTexture(800, 200));
    EXPECT_FLOAT_EQ(kernel.get_offset().x, 200.0f);
    EXPECT_FLOAT_EQ(kernel.get_offset().y, 0.0f); // not the previous 100 halved
}

TEST(OverlayKernel, OpacityAndTransparencyOfTheComposite) {
    const Texel base{0.2f, 0.4f, 0.6f, 1.0f};
    const Texel bright{1.5f, 0.5f, 0.5f, 1.0f};
    // Column 7, with its 1.5, lies outside the overlay, so it shows what the opacity does to the
    // picture itself.
    auto source = test::makeImage(8, 4, [&](std::uint64_t x, std::uint64_t) { return x == 7 ? bright : base; });
    // An opaque 4 x 4 overlay on an 8 x 4 picture sits in columns 2..5.
    const auto overlay = test::upload(test::constantImage(4, 4, {0.9f, 0.1f, 0.3f, 1.0f}));
    auto run = [&](float opacity) {
        const auto destination = test::emptyTexture(8, 4);
        OverlayKernel(test::gpuQueue(), test::upload(source), destination, overlay, {opacity, false, false},
                      LMVT_Bilinear)
            .process();
        return test::download(destination);
    };
    // At opacity 0 the match is exact, the 1.5 included: nothing is clamped or blended.
    const auto none = run(0.0f);
    EXPECT_EQ(none.values, source.values);
    const auto full = run(1.0f);
    test::expectTexelNear(full.at(3, 1), {0.9f, 0.1f, 0.3f, 1.0f});
    test::expectTexelNear(full.at(0, 1), base);
    // Outside the overlay a component above 1 is pulled towards 1 by the opacity.
    const auto half = run(0.5f);
    // 1.5 + (1 - 1.5) * 0.5 = 1.25.
    EXPECT_NEAR(half.at(7, 0)[0], 1.25f, 1e-5f);
}

TEST(OverlayKernel, WithoutAnOverlayTheSourceIsCopied) {
    const auto image = test::makeImage(7, 5, [](std::uint64_t x, std::uint64_t y) {
        return Texel{0.1f * static_cast<float>(x), 0.2f * static_cast<float>(y), x == y ? 1.5f : -0.25f, 0.5f};
    });
    // The source holds no 9, so a pixel that was not written would show.
    const auto destination = test::upload(test::constantImage(7, 5, {9.0f, 9.0f, 9.0f, 9.0f}));
    OverlayKernel kernel(test::gpuQueue(), test::upload(image), destination, nullptr, {1.0f, true, false},
                         LMVT_Bilinear);
    EXPECT_FALSE(kernel.get_scaled_overlay());
    kernel.process();
    EXPECT_EQ(test::download(destination).values, image.values); // exactly, values outside 0..1 included
}

TEST(OverlayImages, SizeClasses) {
    // The limits belong to the lower class: 1024 is still 0 and 4096 still 1.
    EXPECT_EQ(overlay::image_size_class(1024), 0);
    EXPECT_EQ(overlay::image_size_class(1025), 1);
    EXPECT_EQ(overlay::image_size_class(4096), 1);
    EXPECT_EQ(overlay::image_size_class(4097), 2);
}

TEST(OverlayImages, CacheLoadsOncePerQueueAndSizeClass) {
    auto& cache = overlay::false_color_scale_image::instance();
    // The cache is a single shared instance and may already be filled, so the test compares the
    // pointers it gets with each other: the same one means the image was not loaded again.
    const auto first = cache.get(test::gpuQueue(), 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->get_width(), 3840u);
    EXPECT_EQ(first->get_height(), 2160u);
    EXPECT_EQ(cache.get(test::gpuQueue(), 1), first);
    EXPECT_NE(cache.get(test::gpuQueue(), 2), first);
    // An unknown size class gives a null pointer, not an exception.
    EXPECT_FALSE(cache.get(test::gpuQueue(), 7));
    const auto other_queue = test::gpuPool().get_default_command_queue();
    EXPECT_NE(cache.get(other_queue, 1), first);
    test::gpuPool().return_command_queue(other_queue);
}

TEST(OverlayImages, GeneratedPicturesFollowTheirGeometry) {
    TextureInput bytes(test::gpuQueue(), TextureDesc::rgba8uint);
    std::vector<std::uint8_t> rgba;
    std::uint64_t width = 0, height = 0, channels = 0;
    const std::vector<std::uint8_t> gradient(overlay::falsecolor_gradient_png,
                                             overlay::falsecolor_gradient_png + overlay::falsecolor_gradient_png_size);
    ASSERT_TRUE(bytes.decode_image(gradient, rgba, width, height, channels).ok());
    ASSERT_EQ(width, 3840u);
    ASSERT_EQ(height, 2160u);
    // Captures by reference, so after the second decode the same lambda reads the new image. Rows
    // follow each other without padding: (190, 1000) starts at (1000 * 3840 + 190) * 4 =
    // 15,360,760.
    auto texel = [&](std::uint64_t x, std::uint64_t y) {
        const std::size_t i = (y * width + x) * 4;
        return std::array<int, 4>{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    };
    EXPECT_EQ(texel(190, 1000), (std::array<int, 4>{141, 141, 141, 255}));
    EXPECT_EQ(texel(163, 151), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(texel(222, 192), (std::array<int, 4>{254, 254, 254, 255}));
    EXPECT_EQ(texel(200, 2005), (std::array<int, 4>{1, 1, 1, 255}));
    EXPECT_EQ(texel(200, 2007), (std::array<int, 4>{0, 0, 0, 255}));
    // These sit just outside the opaque bar, whose columns run from 163 to 222. Only alpha is
    // checked, which leaves the colour of a fully transparent pixel open.
    EXPECT_EQ(texel(162, 1000)[3], 0);
    EXPECT_EQ(texel(223, 1000)[3], 0);
    EXPECT_EQ(texel(190, 150)[3], 0);
    EXPECT_EQ(texel(190, 2009)[3], 0);

    const std::vector<std::uint8_t> scale(overlay::falsecolor_scale_png,
                                          overlay::falsecolor_scale_png + overlay::falsecolor_scale_png_size);
    ASSERT_TRUE(bytes.decode_image(scale, rgba, width, height, channels).ok());
    EXPECT_EQ(texel(20, 1500), (std::array<int, 4>{127, 127, 127, 129})); // the panel
    EXPECT_EQ(texel(150, 155), (std::array<int, 4>{255, 255, 255, 255})); // the ticks
    EXPECT_EQ(texel(150, 1100), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(texel(150, 2003), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(texel(150, 1200), (std::array<int, 4>{127, 127, 127, 129}));
    EXPECT_EQ(texel(0, 105)[3], 0); // rounded corner
    EXPECT_EQ(texel(300, 1000)[3], 0);
    // Some label pixels are white, and none lies right of column 119.
    int label_pixels = 0;
    // The search stops short of column 150, where the ticks are read, so their white is not taken
    // for a label's.
    for (std::uint64_t y = 120; y < 2040; ++y)
        for (std::uint64_t x = 0; x < 145; ++x)
            if (texel(x, y)[0] == 255 && texel(x, y)[3] == 255) {
                ++label_pixels;
                EXPECT_LE(x, 119u);
            }
    // Without this count the loop would also pass on an image with no labels.
    EXPECT_GT(label_pixels, 300);
}

} // namespace
} // namespace lumivant
