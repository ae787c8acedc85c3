// The film-damage patches: the overlay kernel placing, masking, inverting and warping a patch
// (positions worked out by hand and against kernel_warp of the same matrix), the patch caches,
// and the patch kernel's pass plan and random choices tested through their properties.
#include "GateFixtures.h"
#include "OwnedImageSet.h"

#include "gpu/Function.h"
#include "gpu/MemoryHolder.h"
#include "gpu/TextureTestUtils.h"
#include "gpu/ViewPortHolder.h"
#include "overscan/PatchBundle.h"
#include "overscan/PatchCache.h"
#include "overscan/PatchKernel.h"
#include "processor/WarpKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace lumivant::test {
namespace {

constexpr std::uint64_t kW = 64, kH = 48;
const Texel kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Every channel stays well inside 0 and 1: red from 0.2 to below 0.7, green from 0.3 to below 0.7,
// blue from 0.25 to 0.33. A patch that adds or takes light therefore has room to change the value
// before it meets a limit.
HostImage picture() {
    return makeImage(kW, kH, [](std::uint64_t x, std::uint64_t y) {
        return Texel{0.2f + 0.5f * x / kW, 0.3f + 0.4f * y / kH, 0.25f + 0.01f * ((x + y) % 9), 1.0f};
    });
}

// A 16 x 16 patch: white on an asymmetric L (rows 2-3 from column 3 to 12, columns 3-4 from row 2
// to 13) and one grey pixel, black elsewhere.
bool inShape(int x, int y) { return (y >= 2 && y <= 3 && x >= 3 && x <= 12) || (x >= 3 && x <= 4 && y >= 2 && y <= 13); }
HostImage lShape() {
    return makeImage(16, 16, [](std::uint64_t x, std::uint64_t y) {
        // Column 10, row 10 lies outside inShape, so a test that asks inShape has to treat this
        // grey pixel as a case of its own.
        if (x == 10 && y == 10)
            return Texel{0.5f, 0.5f, 0.5f, 1.0f};
        return inShape(static_cast<int>(x), static_cast<int>(y)) ? kWhite : Texel{0.0f, 0.0f, 0.0f, 1.0f};
    });
}

patch_params_t plainRecord() {
    // The braces set every field to zero first, so inverse, overlay and mask_mode stay 0 and a
    // test edits just the field it is about.
    patch_params_t p{};
    // A position is a fraction of the picture and names the patch's centre: 0.5 of 64 x 48 is (32,
    // 24).
    p.position[0] = p.position[1] = 0.5f;
    p.scale[0] = p.scale[1] = 1.0f;
    p.viewport_scale = 1.0f;
    std::copy(WarpKernel::kIdentity.begin(), WarpKernel::kIdentity.end(), p.warp);
    p.opacity = 1.0f;
    p.chromaticity = 0.0f;
    return p;
}

HostImage drawPatch(const HostImage& base, const HostImage& patch, const patch_params_t& record,
                    std::shared_ptr<TextureHolder> mask = nullptr) {
    auto source = upload(base);
    auto destination = emptyTexture(base.width, base.height);
    auto params = MemoryHolder::Make(gpuQueue(), &record, sizeof(record), 1);
    // A 1 x 1 mask stands for having none: the patch is drawn with it, while a mask of the
    // picture's size takes effect.
    if (!mask)
        mask = emptyTexture(1, 1);
    const auto image = upload(patch);
    Function kernel(gpuQueue(), "kernel_lumivant_patch01_overlay", true, "");
    kernel.execute([&](CommandEncoder& encoder) {
        encoder.bind(source, destination, image, params, mask);
        return CommandEncoder::Size{base.width, base.height, 1};
    });
    return download(destination);
}

// The patch at (32, 24) has its top-left corner at (32 - 8, 24 - 8).
constexpr int kLeft = 24, kTop = 16;

TEST(PatchOverlay, DrawsThePatchPixelForPixelAtItsPlace) {
    const HostImage base = picture();
    const HostImage out = drawPatch(base, lShape(), plainRecord());
    for (int y = 0; y < static_cast<int>(kH); ++y)
        for (int x = 0; x < static_cast<int>(kW); ++x) {
            const auto ux = static_cast<std::uint64_t>(x), uy = static_cast<std::uint64_t>(y);
            // From picture to patch coordinates: pixel (27, 18) is patch pixel (3, 2), inside the
            // shape. Pixels beside the patch give values below 0 or above 15, for which inShape is
            // false, so they too must equal the picture exactly.
            const int px = x - kLeft, py = y - kTop;
            if (inShape(px, py)) { // white added at full strength: white
                ASSERT_EQ(out.at(ux, uy), kWhite) << x << "," << y;
            } else if (px == 10 && py == 10) { // grey adds, by its luma
                ASSERT_GT(out.at(ux, uy)[0], base.at(ux, uy)[0]);
            } else { // black leaves the picture as it was
                ASSERT_EQ(out.at(ux, uy), base.at(ux, uy)) << x << "," << y;
            }
        }
}

TEST(PatchOverlay, InvertsMasksAndVanishes) {
    const HostImage base = picture();
    struct Case {
        const char* name;
        std::function<void(patch_params_t&)> edit;
        bool zeroMask;
        std::function<void(const Texel& got, const Texel& before, bool shape)> check;
    };
    const Case cases[] = {
        {"inverse darkens to black, never below 0", [](patch_params_t& p) { p.inverse = 1; }, false,
         [](const Texel& got, const Texel& before, bool shape) {
             for (int c = 0; c < 3; ++c) {
                 ASSERT_GE(got[c], 0.0f);
                 ASSERT_LE(got[c], before[c]);
                 if (shape) {
                     // White at full strength takes away more than the picture holds, which is
                     // below 0.7 in every channel, so the result is cut off at exactly 0.
                     ASSERT_EQ(got[c], 0.0f);
                 }
             }
         }},
        {"a scale of 0 draws nothing", [](patch_params_t& p) { p.scale[0] = 0.0f; }, false,
         [](const Texel& got, const Texel& before, bool) { ASSERT_EQ(got, before); }},
        {"a negative scale draws nothing", [](patch_params_t& p) { p.scale[1] = -1.0f; }, false,
         [](const Texel& got, const Texel& before, bool) { ASSERT_EQ(got, before); }},
        {"a full-size mask of zeros removes the patch", [](patch_params_t&) {}, true,
         [](const Texel& got, const Texel& before, bool) { ASSERT_EQ(got, before); }},
        // The grey pixel is the one dim part of the patch (white keeps its colour).
        {"full tint: dim light turns bluish", [](patch_params_t& p) { p.chromaticity = 1.0f; }, false,
         [](const Texel& got, const Texel& before, bool shape) {
             // Pixels that did not change say nothing about the tint, and those of the shape end
             // up white, which leaves the grey pixel. There blue must gain at least as much as
             // green, and green at least as much as red.
             if (shape || got == before)
                 return;
             const float r = got[0] - before[0], g = got[1] - before[1], b = got[2] - before[2];
             ASSERT_LE(r, g);
             ASSERT_LE(g, b);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        patch_params_t record = plainRecord();
        c.edit(record);
        const auto mask = c.zeroMask ? upload(constantImage(kW, kH, {0.0f, 0.0f, 0.0f, 0.0f})) : nullptr;
        const HostImage out = drawPatch(base, lShape(), record, mask);
        for (std::uint64_t y = 0; y < kH; ++y)
            for (std::uint64_t x = 0; x < kW; ++x) {
                const bool shape = inShape(static_cast<int>(x) - kLeft, static_cast<int>(y) - kTop);
                // An ASSERT inside the lambda leaves just the lambda. The wrapper carries the
                // failure out and ends the test at the first wrong pixel instead of going on
                // through the rest of the 3072.
                ASSERT_NO_FATAL_FAILURE(c.check(out.at(x, y), base.at(x, y), shape)) << x << "," << y;
            }
    }
}

TEST(PatchOverlay, WarpsAsKernelWarpDoes) {
    // A matrix that is not symmetric: stored row by row with the shift in its last row, it moves
    // the patch by a quarter of its size to the left and down, read column by column.
    patch_params_t record = plainRecord();
    const float shift[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.25f, 0.25f, 1.0f};
    std::copy(std::begin(shift), std::end(shift), record.warp);
    // On a black picture white can come from the patch alone, so comparing with kWhite shows where
    // the patch was drawn.
    const HostImage base = constantImage(kW, kH, {0.0f, 0.0f, 0.0f, 1.0f});
    const HostImage out = drawPatch(base, lShape(), record);
    // kernel_warp of the patch image with the same matrix.
    auto warped = emptyTexture(16, 16);
    WarpKernel::Matrix matrix;
    std::copy(std::begin(shift), std::end(shift), matrix.begin());
    WarpKernel(gpuQueue(), matrix, upload(lShape()), warped, true).process();
    const HostImage byWarp = download(warped);
    int white = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // By hand: pixel (x, y) of the patch shows its texel (x + 4, y - 4).
            const bool expected = inShape(x + 4, y - 4);
            const bool got = out.at(static_cast<std::uint64_t>(kLeft + x), static_cast<std::uint64_t>(kTop + y)) == kWhite;
            ASSERT_EQ(got, expected) << x << "," << y;
            ASSERT_EQ(byWarp.at(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y)) == kWhite, expected)
                << "kernel_warp at " << x << "," << y;
            white += got ? 1 : 0;
        }
    // By hand 26 pixels are white: 18 from columns 4 to 12 of the bar and 8 from rows 4 to 11 of
    // column 4. The rest of the L is shifted out of the patch.
    EXPECT_GT(white, 10);
}

std::shared_ptr<const states::PatchImage> patchImage(std::vector<std::uint8_t> bytes, std::uint64_t id) {
    auto image = std::make_shared<states::PatchImage>();
    image->patch_id = id;
    image->bytes = std::move(bytes);
    image->width = image->height = 8;
    return image;
}

TEST(PatchCaches, KeepTexturesPerQueueAndChoicesPerSlot) {
    auto& textures = *get_patch_cache();
    const auto image = patchImage(flatPng(8, 8, {200, 100, 50, 255}), 77);
    const auto first = textures.get_texture(gpuQueue(), image, 3);
    ASSERT_TRUE(first);
    EXPECT_EQ(textures.get_texture(gpuQueue(), image, 3), first) << "decoded once";
    // A second queue, borrowed from the pool and returned after the checks. The same image and
    // index must give a texture that belongs to this queue, not the one kept for the first.
    const void* other = gpuPool().get_default_command_queue();
    const auto onOther = textures.get_texture(other, image, 3);
    EXPECT_NE(onOther, first);
    EXPECT_EQ(onOther->get_command_queue(), other);
    gpuPool().return_command_queue(other);

    const std::size_t entries = textures.entry_count();
    const auto broken = patchImage({0x89, 'P', 'N', 'G', 0, 0}, 78);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(textures.get_texture(gpuQueue(), broken, 0));
    EXPECT_EQ(textures.entry_count(), entries) << "nothing kept for bytes that do not decode";
    EXPECT_FALSE(textures.get_texture(gpuQueue(), nullptr, 0));

    // A kept texel counts 16 bytes, so an 8 x 8 texture takes 1024. The ten requests below use ten
    // new indexes, and the cache has to let textures go to stay within the bound.
    const std::uint64_t bound = textures.held_bytes() + 8 * 8 * 16; // room for one more
    textures.set_byte_limit(bound);
    for (std::uint64_t i = 0; i < 10; ++i) {
        ASSERT_TRUE(textures.get_texture(gpuQueue(), image, 100 + i));
        ASSERT_LE(textures.held_bytes(), bound);
    }
    // The cache outlives this test, so the usual limit is put back for whatever uses it next.
    textures.set_byte_limit(impl::patch_cache::kDefaultByteLimit);

    auto& params = *get_patch_params_cache();
    params.clear();
    states::PatchState dust;
    dust.id = "test_dust";
    // The first index offered for a slot is kept: 7 is stored, and the 3 offered next is ignored
    // because the slot already has its choice for this kind.
    EXPECT_EQ(params.get_index(7, dust, 0), 7u);
    EXPECT_EQ(params.get_index(3, dust, 0), 7u);
    EXPECT_EQ(params.get_index(3, dust, 1), 3u) << "another slot";
    states::PatchState hairs = dust;
    hairs.id = "test_hairs";
    EXPECT_EQ(params.get_index(5, hairs, 0), 5u) << "another kind";
    patch_params_t a = plainRecord(), b = plainRecord();
    b.position[0] = 0.9f;
    // Records are kept in the same way: b, with its position of 0.9, comes back as the stored a
    // with 0.5 until the scale setting changes.
    EXPECT_EQ(params.get_params(a, dust, 2).position[0], 0.5f);
    EXPECT_EQ(params.get_params(b, dust, 2).position[0], 0.5f) << "kept";
    dust.scale.value += 1.0f;
    EXPECT_EQ(params.get_params(b, dust, 2).position[0], 0.9f) << "another scale setting draws anew";
    dust.scale.value -= 1.0f;
    params.clear();
    EXPECT_EQ(params.get_index(3, dust, 0), 3u);
    EXPECT_EQ(params.get_params(b, dust, 2).position[0], 0.9f);
}

// The patch kernel's picture: patches are sized against a 3840-pixel-wide whole picture, so at
// 640 pixels they show at a sixth of their size.
constexpr std::uint64_t kPW = 640, kPH = 480;
HostImage largePicture() {
    return makeImage(kPW, kPH, [](std::uint64_t x, std::uint64_t y) {
        return Texel{0.2f + 0.5f * x / kPW, 0.3f + 0.4f * y / kPH, 0.25f + 0.01f * ((x + y) % 9), 1.0f};
    });
}

// A bundle of `classes` size classes (squares 40, 52, 64, ... pixels wide), `perClass` images
// each, every image a white square on black.
std::shared_ptr<const PatchBundle> bundleOf(int classes, int perClass) {
    std::vector<std::vector<std::uint8_t>> pngs;
    for (int c = 0; c < classes; ++c)
        for (int i = 0; i < perClass; ++i) {
            const int side = 40 + 12 * c;
            pngs.push_back(pngOf(side, side, [&](int x, int y) {
                // A black rim one pixel wide surrounds the white, so the outermost texels of a
                // patch add nothing to the picture. A 40-pixel square keeps 38 x 38 white pixels.
                const bool on = x > 0 && y > 0 && x < side - 1 && y < side - 1;
                return on ? Rgba8{255, 255, 255, 255} : Rgba8{0, 0, 0, 255};
            }));
        }
    states::PatchState state;
    state.id = "test_kind";
    return std::make_shared<const PatchBundle>(state, test::OwnedImageSet(std::move(pngs)), std::vector<int>{0}, 64);
}

states::PatchState kind(float amount) {
    states::PatchState patch;
    patch.id = "test_kind";
    patch.amount.value = amount;
    patch.scale.value = 100.0f; // mapped 2
    return patch;
}

struct PatchRun {
    HostImage image;
    std::vector<std::string> launched;
    std::shared_ptr<impl::PatchKernelImpl> record;
};

PatchRun runPatches(const states::PatchState& patch, std::shared_ptr<const PatchBundle> bundle, bool freeze = false,
               bool jitter = false) {
    auto destination = emptyTexture(kPW, kPH);
    // Mind the order: the options take jitter before freeze, while this function takes freeze
    // before jitter.
    PatchKernel kernel(gpuQueue(), patch, std::move(bundle), {jitter, freeze, nullptr}, upload(largePicture()),
                       destination, true);
    kernel.process();
    // The record is shared, so it stays usable in the result after the kernel itself is destroyed
    // on return.
    return {download(destination), kernel.launched(), kernel.record()};
}

TEST(PatchKernel, PlansPassesOfUpToSix) {
    const auto bundle = bundleOf(2, 4);
    struct Case {
        float amount;
        std::vector<std::string> launched;
    };
    // The amount is split into passes of six and a smaller one for the rest: 13 gives 6 + 6 + 1.
    // An amount of 4 gets a single pass of four, and 0.5 starts none, so the picture is copied.
    const Case cases[] = {
        {13.0f, {"kernel_lumivant_patch06_overlay", "kernel_lumivant_patch06_overlay", "kernel_lumivant_patch01_overlay"}},
        {6.0f, {"kernel_lumivant_patch06_overlay"}},
        {4.0f, {"kernel_lumivant_patch04_overlay"}},
        {0.5f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        const PatchRun run = runPatches(kind(c.amount), bundle);
        EXPECT_EQ(run.launched, c.launched);
        if (c.launched.empty()) {
            EXPECT_EQ(run.image.values, largePicture().values) << "a plain copy";
        } else {
            EXPECT_NE(run.image.values, largePicture().values);
        }
    }
    EXPECT_EQ(runPatches(kind(8.0f), nullptr).image.values, largePicture().values) << "no bundle: a copy";
}

TEST(PatchKernel, ChoosesImagesBySizeBalance) {
    // N = 4, balance 0.5, four classes: weights 1, 0.5, 0, 0; S = 6; the classes get 2 and 1.
    states::PatchState patch = kind(4.0f);
    patch.size_balance.value = 50.0f;
    const PatchRun run = runPatches(patch, bundleOf(4, 3));
    // An amount of 4 yields three images here, listed from the smallest class up. The check is
    // fatal because the lines after it index all three.
    ASSERT_EQ(run.record->textures.size(), 3u);
    EXPECT_EQ(run.record->textures[0]->get_width(), 40u);
    EXPECT_EQ(run.record->textures[1]->get_width(), 40u);
    EXPECT_EQ(run.record->textures[2]->get_width(), 52u);
}

TEST(PatchKernel, DrawsRecordsWithinTheirBounds) {
    states::PatchState patch = kind(10.0f);
    patch.negative_balance.value = 100.0f; // mapped 1: a budget of 10
    // The owner is never processed; it supplies the record that the pass shares. That lets the
    // test ask the pass for single records and check their values without drawing anything.
    PatchKernel owner(gpuQueue(), patch, bundleOf(1, 2), {}, upload(picture()), emptyTexture(kW, kH), true);
    impl::PatchNxKernel pass(gpuQueue(), "kernel_lumivant_patch06_overlay", 0, 6, owner.record(), upload(picture()),
                             emptyTexture(kW, kH), true);
    std::vector<unsigned> inverted;
    for (int i = 0; i < 10; ++i) {
        const patch_params_t p = pass.make_params();
        // Whether a record is inverted depends on how many were made before it, so the ten are
        // drawn in turn from one pass and their order is checked after the loop.
        inverted.push_back(p.inverse);
        ASSERT_GE(p.position[0], 0.0f);
        ASSERT_LT(p.position[0], 1.0f);
        ASSERT_GE(p.opacity, 0.7f);
        ASSERT_LT(p.opacity, 1.0f);
        // The setting of 100 maps to 2, so each scale must lie from 0.8 up to, but not including,
        // 2.
        const float scale = patch.scale.map_value(false);
        ASSERT_GE(p.scale[0], 0.4f * scale);
        ASSERT_LT(p.scale[0], scale);
        ASSERT_EQ(p.overlay, 0u);
        ASSERT_EQ(p.mask_mode, 0u);
    }
    EXPECT_EQ(inverted, (std::vector<unsigned>{1, 1, 1, 1, 1, 1, 1, 1, 1, 0}));

    // Fitted to the viewport at (0.25, 0.25) of size (0.5, 0.5).
    pass.set_viewport(std::make_shared<ViewPortHolder>(ViewPortHolder::Pair{0.25f, 0.25f},
                                                       ViewPortHolder::Pair{0.5f, 0.5f},
                                                       ViewPortHolder::Pair{128, 96}, ViewPortHolder::Pair{kW, kH}));
    // The scale starts at 1, so after fitting it is the bare factor 128 / 3840, about 0.033.
    patch_params_t p = plainRecord();
    p.position[0] = 0.5f;
    p.position[1] = 0.1f;
    // The position goes from the whole picture into the viewport: (0.5 - 0.25) / 0.5 = 0.5 across
    // and (0.1 - 0.25) / 0.5 = -0.3 down. The negative value is kept, since a patch centred above
    // the viewport can still reach into it.
    pass.fit_to_viewport(p);
    EXPECT_FLOAT_EQ(p.position[0], 0.5f);
    EXPECT_FLOAT_EQ(p.position[1], -0.3f);
    // The whole picture at this resolution is 128 pixels wide: 128 / 3840 of native size.
    EXPECT_FLOAT_EQ(p.scale[0], 128.0f / 3840.0f);
}

TEST(PatchKernel, FrozenDamageStaysInPlace) {
    // Kept choices outlive a test, so this one starts from none; the first frozen render then
    // fills the cache and the second finds its choices there.
    get_patch_params_cache()->clear();
    const auto bundle = bundleOf(2, 4);
    states::PatchState patch = kind(9.0f);
    const PatchRun a = runPatches(patch, bundle, true, true);
    const PatchRun b = runPatches(patch, bundle, true, true);
    EXPECT_EQ(a.image.values, b.image.values) << "byte-identical renders";
    EXPECT_NE(a.image.values, largePicture().values);
    // Opacity is not a setting that makes the kept choices be drawn anew, so the same patches land
    // in the same places and just add less light.
    patch.opacity.value = 40.0f;
    const PatchRun weaker = runPatches(patch, bundle, true, true);
    const HostImage base = largePicture();
    for (std::uint64_t y = 0; y < kPH; ++y)
        for (std::uint64_t x = 0; x < kPW; ++x) {
            const bool changed = a.image.at(x, y) != base.at(x, y);
            const bool weakerChanged = weaker.image.at(x, y) != base.at(x, y);
            ASSERT_EQ(weakerChanged, changed) << "the same places at " << x << "," << y;
            if (changed) {
                // Blue holds at most 0.33 in this picture, which leaves it room to show the
                // difference. The small tolerance lets equal gains pass.
                ASSERT_LT(weaker.image.at(x, y)[2] - base.at(x, y)[2], a.image.at(x, y)[2] - base.at(x, y)[2] + 1e-6f);
            }
        }
    // With the opacity back at 100 the next two renders share all their settings, so a difference
    // between them can come from new random choices alone.
    patch.opacity.value = 100.0f;
    const PatchRun c = runPatches(patch, bundle, false, false);
    const PatchRun d = runPatches(patch, bundle, false, false);
    EXPECT_NE(c.image.values, d.image.values) << "not frozen: drawn anew";
}

} // namespace
} // namespace lumivant::test
