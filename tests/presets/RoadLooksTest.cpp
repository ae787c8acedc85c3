// What of each branded look the memory budget counts (processor::road_look): halation's and
// bloom's reduced textures differ in size, so one read for the other reserves the wrong bytes.
#include "processor/RoadLook.h"
#include "state/presets/PresetFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace lumivant;

namespace {

struct LookCase {
    const char* preset;
    RoadLook expected;
};

void expectRoadLook(const RoadLook& got, const RoadLook& expected) {
    EXPECT_EQ(got.keepsUnprocessed, expected.keepsUnprocessed) << "keepsUnprocessed";
    EXPECT_EQ(got.grain, expected.grain) << "grain";
    EXPECT_EQ(got.bloom, expected.bloom) << "bloom";
    EXPECT_EQ(got.halation, expected.halation) << "halation";
}

State presetState(const char* name) {
    const std::filesystem::path path =
        std::filesystem::path(LUMIVANT_BRANDED_PRESETS_DIR) / (std::string(name) + ".lvpreset");
    PresetEntry entry;
    EXPECT_TRUE(preset_file::read(entry, path.string())) << path;
    return entry.state;
}

} // namespace

TEST(RoadLooks, EachLookCountsItsOwnEffects) {
    const LookCase cases[] = {
        {"original", {}},
        {"portrait-soft", {.grain = true, .halation = true}},
        {"cinema-day", {.grain = true, .halation = true}},
        {"cinema-night", {.grain = true, .bloom = true, .halation = true}},
        {"instant-memories", {.grain = true, .bloom = true}},
        {"classic-bw", {.grain = true}},
        {"found-footage", {.grain = true}},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.preset);
        expectRoadLook(processor::road_look(presetState(c.preset)), c.expected);
    }
}

// Below full "Total impact" the output blend keeps the image that entered the film.
TEST(RoadLooks, ALookBelowFullImpactKeepsTheUnprocessedFrame) {
    State look = presetState("cinema-day");
    look.output.opacity.value = 50.0f;
    expectRoadLook(processor::road_look(look), {.keepsUnprocessed = true, .grain = true, .halation = true});
}
