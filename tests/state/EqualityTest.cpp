// The tolerance equalities of the effect sections: what they compare, their tolerances and the
// asymmetries that come from taking the tolerance from the left operand.
#include "state/Equality.h"
#include "state/FilmDamage.h"
#include "state/Grain.h"
#include "state/LightSections.h"
#include "state/Overscan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumivant::states;

namespace {

// Name and id are the same and the amount is 4 unless given, so two patches differ only in what a
// test chooses.
PatchState patch(const char* id, float amount = 4.0f) {
    PatchState p;
    p.id = id;
    p.name = id;
    p.amount.value = amount;
    return p;
}

FilmDamage damageWith(std::initializer_list<PatchState> patches) {
    FilmDamage damage;
    damage.damage_types.assign(patches.begin(), patches.end());
    return damage;
}

} // namespace

TEST(NearlyEqual, ToleranceIsHalfAStepOfTheLeftOperandsOutputRange) {
    // The tolerance is (1 - 0) / 100 * 0.5 = 0.005, and value, min and max are each held to it: a
    // max of 100.004 passes, a min of 0.01 does not.
    const RangedValue a{50.0f, 0.0f, 100.0f, 0.0f, 1.0f}; // tolerance 0.005
    struct Case {
        RangedValue b;
        bool equal;
    };
    const Case cases[] = {
        {{50.004f, 0.0f, 100.0f, 0.0f, 1.0f}, true},
        {{50.005f, 0.0f, 100.0f, 0.0f, 1.0f}, false},
        {{49.996f, 0.0f, 100.0f, 0.0f, 1.0f}, true},
        {{50.0f, 0.0f, 100.004f, 0.0f, 1.0f}, true},
        {{50.0f, 0.0f, 100.01f, 0.0f, 1.0f}, false},
        {{50.0f, 0.01f, 100.0f, 0.0f, 1.0f}, false},
        {{50.0f, 0.0f, 100.0f, 7.0f, 9.0f}, true}, // b's output range is not compared
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RangedValue::nearlyEqual(a, c.b), c.equal) << c.b.value << " " << c.b.min << " " << c.b.max;
    }
}

TEST(NearlyEqual, MaxOfZeroMakesTheToleranceInfinite) {
    // The output range 15.9 divided by a max of zero is infinite, so any finite difference in
    // value, min or max passes. With the operands swapped the tolerance would be 15.9 / 3 * 0.5 =
    // 2.65.
    const RangedValue a{75.0f, 100.0f, 0.0f, 0.1f, 16.0f}; // grain resolution factor
    const RangedValue far{-1e6f, 1e6f, 3.0f, 0.1f, 16.0f};
    EXPECT_TRUE(RangedValue::nearlyEqual(a, far));
    Grain left, right;
    // The factor's default range has the same zero max, so a Grain comparison does not notice this
    // change.
    right.resolution_factor.value = 3.0f;
    EXPECT_TRUE(left == right);
}

TEST(BloomEquality, IgnoresSwitchesAndUsesFloatEpsilon) {
    Bloom a, b;
    b.enabled = !a.enabled;
    b.include = !a.include;
    b.mask_view.mode = !a.mask_view.mode;
    b.mask_view.level = 0.25f;
    EXPECT_TRUE(a == b);

    // Starting afresh leaves impact as the only difference.
    b = Bloom{};
    b.impact.value += 0.01f;
    EXPECT_FALSE(a == b);

    Bloom zero, tiny;
    zero.basic_size = 0.0f;
    // Float epsilon is about 1.2e-7, so 1e-8 lies within it and 1e-6 beyond it.
    tiny.basic_size = 1e-8f;
    EXPECT_TRUE(zero == tiny);
    tiny.basic_size = 1e-6f;
    EXPECT_FALSE(zero == tiny);
}

TEST(HalationEquality, BasicSizeMustMatchExactly) {
    Halation zero, tiny;
    zero.basic_size = 0.0f;
    // The same difference that Bloom accepts counts here.
    tiny.basic_size = 1e-8f;
    EXPECT_FALSE(zero == tiny);
    tiny.basic_size = 0.0f;
    tiny.enabled = true;
    tiny.mask_view.mode = true;
    tiny.opacity.value += 0.004f; // tolerance 0.005
    EXPECT_TRUE(zero == tiny);
    // NaN is unequal to itself, so a Halation with this size does not even equal its own self.
    Halation nan;
    nan.basic_size = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(nan == nan);
}

TEST(GrainEquality, ComparesLookNotSwitchesOrScale) {
    Grain a, b;
    b.enabled = false;
    b.scale.value = 40.0f;
    b.cluster_size = 9.0f;
    b.rotation = 3.0f;
    EXPECT_TRUE(a == b);
    b.amount.value += 0.004f; // tolerance 1 / 100 * 0.5
    EXPECT_TRUE(a == b);
    // The two additions make 0.006, now above the 0.005 tolerance.
    b.amount.value += 0.002f;
    EXPECT_FALSE(a == b);
    b = a;
    b.is_colored = !a.is_colored;
    EXPECT_FALSE(a == b);
    b = a;
    b.canvas_size.width += 1.0f;
    EXPECT_FALSE(a == b);
}

TEST(FilmDamageEquality, LeftKindsMustBeInTheRightOperand) {
    // The shared kinds stand in a different order in the two lists, so they are matched by id and
    // not by position.
    const FilmDamage a = damageWith({patch("dust"), patch("hairs")});
    const FilmDamage b = damageWith({patch("hairs"), patch("scratches"), patch("dust")});
    EXPECT_TRUE(a == b);  // a ⊂ b
    EXPECT_FALSE(b == a); // b has "scratches", a lacks it

    FilmDamage c = damageWith({patch("dust", 5.0f), patch("hairs")});
    EXPECT_FALSE(a == c);
    // The patch's switch and name and the section's amount_jitter, freeze and enabled do not
    // count; once the amount is 4 again, the two are equal.
    c.damage_types[0].enabled = false;
    c.damage_types[0].name = "other";
    c.damage_types[0].amount.value = 4.0f;
    c.amount_jitter = !a.amount_jitter;
    c.freeze = !a.freeze;
    c.enabled = !a.enabled;
    EXPECT_TRUE(a == c);
    // Unlike amount_jitter, this flag is compared.
    c.period_jitter = !a.period_jitter;
    EXPECT_FALSE(a == c);
}

TEST(OverscanEquality, ExposureAndValueTolerances) {
    Overscan a, b;
    // The bound is 0.001 and excludes itself: 0.0009 is still equal.
    b.exposure = 0.0009f;
    EXPECT_TRUE(a == b);
    b.exposure = 0.001f;
    EXPECT_FALSE(a == b);

    b = a;
    b.enabled = !a.enabled;
    b.scale.value += 5e-6f;
    b.scale.max = 7.0f; // ranges are not compared
    EXPECT_TRUE(a == b);
    // Set from a's value so that the earlier 5e-6 is not added in; the tolerance lies between 5e-6
    // and 2e-5.
    b.scale.value = a.scale.value + 2e-5f;
    EXPECT_FALSE(a == b);

    b = a;
    b.gate_shape_id = "other";
    EXPECT_FALSE(a == b);
    b = a;
    b.flip = !a.flip;
    EXPECT_FALSE(a == b);
}
