// Small vectors and the viewport holder.
#include "gpu/Math.h"
#include "gpu/ViewPortHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace lumivant {
namespace {

// Each named property must read and write the element of its own vector, so changes made by name
// are checked through the index operator as well.
TEST(SmallVectors, PropertiesAreBoundToTheirOwnComponents) {
    // Two values for three components: the one left out must be zero.
    math::float3 luma{0.2125f, 0.7154f};
    EXPECT_FLOAT_EQ(luma.x.get(), 0.2125f);
    EXPECT_EQ(luma.z.get(), 0.0f);

    math::float4 v{1, 2, 3, 4};
    v.x.set(10.0f);
    EXPECT_EQ(v(0), 10.0f);
    v.y.ref() = 20.0f;
    EXPECT_EQ(v(1), 20.0f);
    EXPECT_EQ(v.w.get(), 4.0f);

    // A copy's properties must refer to the copy. Were they still bound to the source's storage,
    // these two writes would change the original to 5 and 6.
    math::float2 original{1.0f, 2.0f};
    math::float2 copy = original;
    copy.x.set(5.0f);
    copy.y.ref() = 6.0f;
    EXPECT_EQ(original(0), 1.0f);
    EXPECT_EQ(original(1), 2.0f);
    EXPECT_EQ(copy.x.get(), 5.0f);
    EXPECT_EQ(copy.y.get(), 6.0f);

    math::float3 sum = luma + luma; // Armadillo arithmetic keeps working
    EXPECT_FLOAT_EQ(sum.y.get(), 1.4308f);
    EXPECT_FLOAT_EQ(arma::norm(math::float2{3.0f, 4.0f}), 5.0f);
    // Too many values must throw rather than be cut off. The extra parentheses keep the macro from
    // splitting its argument at the commas inside the braces.
    EXPECT_THROW((math::float2{1.0f, 2.0f, 3.0f}), std::logic_error);
}

using Pair = ViewPortHolder::Pair;

// The origin is clamped to 0 … 1 first, then the size is cut to what remains from the clamped
// origin. In the third case x goes from -0.2 to 0 and its 0.5 still fits, while y goes from 1.3 to
// 1 and leaves 0. A negative size passes unchanged, as the last case shows.
TEST(ViewPortHolder, ClampsOriginAndShrinksSize) {
    struct Case {
        Pair origin, size, expectedOrigin, expectedSize;
    };
    for (const Case& c : {Case{{0.25f, 0.5f}, {0.75f, 0.5f}, {0.25f, 0.5f}, {0.75f, 0.5f}},
                          Case{{0.25f, 0.25f}, {1, 1}, {0.25f, 0.25f}, {0.75f, 0.75f}},
                          Case{{-0.2f, 1.3f}, {0.5f, 0.5f}, {0, 1}, {0.5f, 0}},
                          Case{{1, 1}, {0.3f, 2}, {1, 1}, {0, 0}},
                          Case{{0.1f, 0.7f}, {-0.1f, 0.3f}, {0.1f, 0.7f}, {-0.1f, 0.3f}}}) {
        ViewPortHolder holder(c.origin, c.size, {0, 0}, {800, 600});
        EXPECT_EQ(holder.get_origin(), c.expectedOrigin);
        EXPECT_EQ(holder.get_size(), c.expectedSize);
        EXPECT_EQ(holder.get_image_size(), (Pair{0, 0}));
        EXPECT_EQ(holder.get_viewport_size(), (Pair{800, 600}));
    }
    // NaN compares false with everything, so an origin of NaN is expected to stay and its size of
    // 2 to remain uncut.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ViewPortHolder odd({nan, 0.5f}, {2, 0.25f}, {1, 1}, {1, 1});
    EXPECT_TRUE(std::isnan(odd.get_origin().x));
    EXPECT_EQ(odd.get_size().x, 2.0f);
}

// The scale is image pixels per viewport pixel along one axis, times the visible part on that
// axis. The wide viewport measures along y: 4000 / 1000 = 4, where x would give 3.75.
TEST(ViewPortHolder, DerivedScaleAndFrame) {
    auto wide = std::make_shared<const ViewPortHolder>(Pair{0, 0}, Pair{1, 1}, Pair{6000, 4000}, Pair{1600, 1000});
    EXPECT_FLOAT_EQ(viewport::pixel_scale(wide), 4.0f);
    // A quarter of the image in view: 4 × 0.25 = 1.
    auto zoomed = std::make_shared<const ViewPortHolder>(Pair{0, 0}, Pair{0.25f, 0.25f}, Pair{6000, 4000}, Pair{1600, 1000});
    EXPECT_FLOAT_EQ(viewport::pixel_scale(zoomed), 1.0f);
    // A tall viewport measures along x: 4000 / 1000 (along y it would be 6000 / 1600 = 3.75).
    auto tall = std::make_shared<const ViewPortHolder>(Pair{0, 0}, Pair{1, 1}, Pair{4000, 6000}, Pair{1000, 1600});
    EXPECT_FLOAT_EQ(viewport::pixel_scale(tall), 4.0f);
    // ... times the visible width, not the height: 4 x 0.5 (along y: 3.75 x 0.8).
    auto tallPart =
        std::make_shared<const ViewPortHolder>(Pair{0, 0}, Pair{0.5f, 0.8f}, Pair{4000, 6000}, Pair{1000, 1600});
    EXPECT_FLOAT_EQ(viewport::pixel_scale(tallPart), 2.0f);
    // Without a holder the scale falls back to 1.
    EXPECT_FLOAT_EQ(viewport::pixel_scale(nullptr), 1.0f);

    // The middle half of the image is in view, so the whole frame is twice the viewport: 800 / 0.5
    // by 600 / 0.5.
    auto centre = std::make_shared<const ViewPortHolder>(Pair{0.25f, 0.25f}, Pair{0.5f, 0.5f}, Pair{3200, 2400}, Pair{800, 600});
    EXPECT_EQ(viewport::frame_size(centre, 800, 600), (Pair{1600, 1200}));
    // Image positions map by (position - origin) / size: (0.5 - 0.25) / 0.5 = 0.5, and the visible
    // part's corners land on 0 and 1. Without a holder the position comes back unchanged.
    EXPECT_EQ(viewport::to_viewport(centre, {0.5f, 0.5f}), (Pair{0.5f, 0.5f}));
    EXPECT_EQ(viewport::to_viewport(centre, {0.25f, 0.75f}), (Pair{0.0f, 1.0f}));
    EXPECT_EQ(viewport::to_viewport(nullptr, {0.3f, 0.4f}), (Pair{0.3f, 0.4f}));
}

} // namespace
} // namespace lumivant
