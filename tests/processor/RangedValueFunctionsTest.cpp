// Slider values turned into the grain and bloom stages' kernel parameters.
#include "processor/RangedValueFunctions.h"

#include <gtest/gtest.h>

namespace lumivant {
namespace {

TEST(RangedValueFunctions, GrainAndBloomParameters) {
    // normalize: (value - min) / (max - min) + min; grain: 0.2 + 0.68 t + 0.12 t²;
    // inverse half: 0.5 + 0.5 (1 - (value - min) / (max - min)). Worked out by hand.
    struct Case {
        states::RangedValue v;
        float normalized, grain, inverseHalf;
    };
    const Case cases[] = {
        {{25.0f, 0.0f, 100.0f}, 0.25f, 0.3775f, 0.875f},
        {{3.0f, 2.0f, 6.0f}, 2.25f, 2.3375f, 0.875f}, // the min is added back
        {{-50.0f, -50.0f, 50.0f}, -50.0f, 266.2f, 1.0f},
        {{100.0f, 0.0f, 100.0f}, 1.0f, 1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(normalize_in_range(c.v), c.normalized) << c.v.value;
        EXPECT_NEAR(grain_response_curve(c.v), c.grain, 1e-4f) << c.v.value;
        EXPECT_FLOAT_EQ(inverse_half_in_range(c.v), c.inverseHalf) << c.v.value;
    }
}

} // namespace
} // namespace lumivant
