// The film-damage stage with the built-in damage kinds: what leaves the picture as it was, kinds
// drawn one after another, the section's master amount, and the State's own records untouched.
#include "FilmFixtures.h"

#include "processor/FilmDamageKernel.h"
#include "support/GpuTestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

namespace lumivant::test {
namespace {

constexpr std::uint64_t kW = 640, kH = 480;

// Starts from a state with the sections excluded and switches only film damage back on. The list
// of damage kinds is whatever a default State holds, and the tests rely on it: it must not be
// empty, and its kinds must include dust and scratches.
State damageOn() {
    State state = nothingBuilt();
    state.film_damage.include = true;
    state.film_damage.enabled = true;
    state.film_damage.amount_jitter = false;
    return state;
}

struct Damage {
    std::vector<float> image;
    std::vector<std::string> drawn;
};

// A new destination and a new kernel serve one call, so two results can be compared without
// sharing output. Both the texture and drawn() are read only after process() has run.
Damage damage(const State& state, const std::vector<float>& pixels) {
    auto destination = blankTexture(kW, kH);
    FilmDamageKernel kernel(gpuQueue(), state, upload(pixels, kW, kH), destination, true);
    kernel.process();
    return {download(destination), kernel.drawn()};
}

TEST(FilmDamageKernel, LeavesThePictureAsItWasWhenNothingIsDrawn) {
    const auto pixels = randomPixels(kW, kH, 11);
    struct Case {
        const char* name;
        std::function<void(State&)> edit;
    };
    const Case cases[] = {
        {"section disabled", [](State& s) { s.film_damage.enabled = false; }},
        {"no kinds", [](State& s) { s.film_damage.damage_types.clear(); }},
        {"every kind disabled",
         [](State& s) {
             for (auto& kind : s.film_damage.damage_types) kind.enabled = false;
         }},
        {"kinds the repository does not know",
         [](State& s) {
             // Only the id changes here, for example "dust" to "dust_unknown"; the enabled flags
             // stay as they were.
             for (auto& kind : s.film_damage.damage_types) kind.id += "_unknown";
         }},
        {"the master amount mapped to 0",
         [](State& s) { s.film_damage.total_amount = {-50.0f, -50.0f, 50.0f, 0.0f, 1.5f}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State state = damageOn();
        // An empty default list would turn the loops in the edits above into no-ops, and those
        // cases would pass without testing anything.
        ASSERT_FALSE(state.film_damage.damage_types.empty());
        c.edit(state);
        // Exact float equality, with no tolerance: even a rounding difference in one channel fails
        // the case.
        EXPECT_EQ(damage(state, pixels).image, pixels);
    }
}

TEST(FilmDamageKernel, DrawsTheEnabledKindsOneAfterAnother) {
    const auto pixels = randomPixels(kW, kH, 12);
    State state = damageOn();
    for (auto& kind : state.film_damage.damage_types) {
        kind.enabled = kind.id != "hairs";
        kind.amount.value = 12.0f;
        kind.scale.value = 100.0f;
    }
    // Taken after the edits above, so these records already carry the amount of 12.
    const auto before = state.film_damage.patches();
    const Damage both = damage(state, pixels);
    EXPECT_EQ(both.drawn, (std::vector<std::string>{"dust", "scratches"}));
    EXPECT_NE(both.image, pixels);

    // The second kind is drawn over the first: without it, fewer pixels change.
    for (auto& kind : state.film_damage.damage_types) kind.enabled = kind.id == "dust";
    const Damage dust = damage(state, pixels);
    EXPECT_EQ(dust.drawn, (std::vector<std::string>{"dust"}));
    // Counts changed channel values rather than pixels, so one altered pixel can add up to four.
    const auto changed = [&](const std::vector<float>& image) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < image.size(); ++i) n += image[i] != pixels[i] ? 1 : 0;
        return n;
    };
    EXPECT_GT(changed(both.image), changed(dust.image));

    // The State's own records are not scaled by the master controls.
    state.film_damage.total_amount.value = 50.0f;
    state.film_damage.opacity.value = 30.0f;
    // Built directly instead of through damage(), because the check needs the kernel's own state
    // after processing.
    FilmDamageKernel kernel(gpuQueue(), state, upload(pixels, kW, kH), blankTexture(kW, kH), true);
    kernel.process();
    const auto after = kernel.get_state().film_damage.patches();
    // Stops the test on a size mismatch, before the loop could index past the end of the earlier
    // records.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].amount.value, 12.0f);
        EXPECT_EQ(after[i].opacity.value, before[i].opacity.value);
        EXPECT_EQ(after[i].chromaticity.value, before[i].chromaticity.value);
    }
}

} // namespace
} // namespace lumivant::test
