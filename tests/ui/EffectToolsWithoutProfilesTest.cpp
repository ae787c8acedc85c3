// The grain, halation and bloom tools when no effect index file is installed beside the program:
// "Custom" alone, every value control shown, and resets that fall back to the defaults.
#include "EffectToolsTestSupport.h"
#include "session/StartedSessionProcess.h"
#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

using namespace lumivant;
using namespace lumivant::test;

namespace {

const auto* const startedProcess =
    ::testing::AddGlobalTestEnvironment(new StartedSessionProcess("lumivant-effect-tools-bare-test"));

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class EffectToolsWithoutProfiles : public EffectTools {
protected:
    void SetUp() override {
        AdjustmentToolSessionTest::SetUp();
        test::ConsoleCapture console;
        column = std::make_unique<EffectToolColumn>();
        buildLog = console.text();
    }
    std::string buildLog;
};

TEST_F(EffectToolsWithoutProfiles, CustomAloneEveryControlShownAndOneLogLinePerTool) {
    for (const char* prefix : {"Grain: ", "Halation: ", "Bloom: "}) {
        const std::string line =
            std::string("*ERROR* [Tools] ") + prefix + "No profile repo found: Lumivant error: Could not find profile repository: film";
        EXPECT_EQ(count(buildLog, line), 1u) << buildLog;
    }
    openPlain();
    for (Tool* tool : column->tools) {
        auto* combo = tool->body()->findChild<ComboBox*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(itemTexts(*combo), QStringList{"Custom"}) << tool->toolName();
        expectValueControlsShown(*tool, true);
    }
}

TEST_F(EffectToolsWithoutProfiles, ResetsFallBackToTheDefaultValues) {
    states::Grain g;
    g.enabled = true;
    g.amount.value = 90;
    g.scale.value = 12;
    g.resolution_type = 1;
    g.type = 1;
    g.cluster_size = 4;
    states::Halation h;
    h.enabled = true;
    h.mask_view.mode = true;
    h.opacity.value = 10;
    states::Bloom b;
    b.enabled = true;
    b.mask_view.mode = true;
    b.impact.value = 5;
    b.bloom.thresholds.upper_value = 20;
    openWithEdit("edited.jpg", withState([&](State& s) {
                     s.grain_options = g;
                     s.halation_options = h;
                     s.bloom_options = b;
                 }));
    const State defaults = State::defaults();
    for (Tool* tool : column->tools) tool->header()->resetButton->click();
    ASSERT_EQ(published.size(), 3u);
    for (const EditSettings& e : published) EXPECT_TRUE(e.suppress_refresh);

    // Grain: the sliders' values only; the switch, both combos and the other fields stay.
    const states::Grain& grain = stored().grain_options;
    EXPECT_TRUE(grain.enabled);
    EXPECT_EQ(grain.amount.value, defaults.grain_options.amount.value);
    EXPECT_EQ(grain.scale.value, defaults.grain_options.scale.value);
    EXPECT_EQ(grain.resolution_type, 1);
    EXPECT_EQ(grain.type, 1);
    EXPECT_EQ(grain.cluster_size, 4.0f);
    EXPECT_EQ(column->grain->filmTypeCombo()->comboBox()->currentIndex(), 1);
    EXPECT_EQ(column->grain->modeCombo()->comboBox()->currentIndex(), 1);
    EXPECT_TRUE(column->grain->header()->onOffSwitch->isChecked());

    // Halation: the sliders and the mask view; the switch stays.
    const states::Halation& halation = stored().halation_options;
    EXPECT_TRUE(halation.enabled);
    EXPECT_FALSE(halation.mask_view.mode);
    EXPECT_EQ(halation.opacity.value, defaults.halation_options.opacity.value);
    EXPECT_FALSE(column->halation->maskModeBox()->isChecked());

    // Bloom: the whole default section, which is off.
    const states::Bloom& bloom = stored().bloom_options;
    EXPECT_EQ(bloom.enabled, defaults.bloom_options.enabled);
    EXPECT_FALSE(bloom.enabled);
    EXPECT_FALSE(bloom.mask_view.mode);
    EXPECT_EQ(bloom.impact.value, defaults.bloom_options.impact.value);
    EXPECT_EQ(bloom.bloom.thresholds.upper_value, defaults.bloom_options.bloom.thresholds.upper_value);
    EXPECT_FALSE(column->bloom->maskModeBox()->isChecked());
    EXPECT_FALSE(column->bloom->header()->onOffSwitch->isChecked());
    EXPECT_EQ(sliderOf(*column->bloom, "Impact")->value(), defaults.bloom_options.impact.value);
}

} // namespace
