// The raw settings tool over the real session with a generated DNG: which decoder's panel shows,
// what each control stores, which commits decode the raw file again, the reset of one section,
// and refreshes from published edits.
#include "catalog/CatalogRepository.h"
#include "ui/ToolHeader.h"
#include "ui/tools/RawSettingsPanels.h"
#include "ui/tools/RawSettingsTool.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/IconButton.h"
#include "ui/widgets/NamedComboBox.h"

#include "AdjustmentToolTestSupport.h"
#include "imaging/BayerDngFixture.h"
#include "session/StartedSessionProcess.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace lumivant;
using namespace lumivant::test;

namespace {

// Drives the raw settings tool through its own controls over a live session, then compares the
// stored edit, the recorded publications and the steps the probe saw. Opening a file ends by
// emptying both recorders, so what a test counts afterwards starts from zero. A commit is followed
// by settle before the probe is read, and by a probe clear before the next commit. The environment
// is registered during static initialisation because GoogleTest needs it before the tests run;
// GoogleTest then owns and deletes it.
const auto* const startedProcess =
    ::testing::AddGlobalTestEnvironment(new StartedSessionProcess("lumivant-raw-settings-tool-test"));

// What one slider must show. It stays an aggregate so that the table of ranges can fill it with
// nested braces.
struct Expected {
    QString caption;
    float minimum, maximum;
};

// The window column belongs to the fixture, while tool is a borrowed pointer that is valid only
// between SetUp and TearDown.
class RawSettingsToolTest : public AdjustmentToolSessionTest {
protected:
    void SetUp() override {
        // The base comes first here and last in TearDown, so the tool lives entirely within the
        // session's set-up.
        AdjustmentToolSessionTest::SetUp();
        column = std::make_unique<ToolColumnWindow>();
        tool = column->add<RawSettingsTool>(StylingCode::Top);
        column->show();
    }
    void TearDown() override {
        column.reset();
        AdjustmentToolSessionTest::TearDown();
    }

    // The shared fixture DNG, or a copy of its own whose catalogue entry holds `edit`.
    void openRaw(const EditSettings* edit = nullptr) {
        std::string dng = bayerDngFixture();
        if (edit != nullptr) {
            // An edit saved for the shared file could show up in tests that open it expecting
            // defaults, hence the separate copy.
            dng = (folder() / "stored.dng").string();
            ASSERT_TRUE(fixtures::writeBayerDng(dng));
            const CatalogRepository& catalog = CatalogRepository::instance();
            // The entry has to hold the edit before the image is opened, because the panels are
            // expected to show the stored values straight after opening.
            ASSERT_TRUE(catalog.saveEntryEdit(catalog.insertEntry(dng), *edit));
        }
        session().clearDocuments();
        session().openImages({dng}, "");
        settle();
        // Cleared only after settling, so that whatever the opening itself published or processed
        // is not counted as the test's own.
        published.clear();
        probe->clear();
    }
    // Looks for the decode step among those recorded since the last probe clear. Call settle
    // first, or a decode still to come would be missed.
    bool decodedAgain() {
        const std::vector<StepId> steps = probe->steps();
        return std::find(steps.begin(), steps.end(), kDecodeStep) != steps.end();
    }
    // Returns a copy, so it has to be called again after each commit; a value taken earlier does
    // not follow the session.
    static EditSettings edit() { return current().editSettings; }

    std::unique_ptr<ToolColumnWindow> column;
    RawSettingsTool* tool = nullptr;
};

TEST_F(RawSettingsToolTest, OwnDecoderPanelShowsWithItsControlsInOrder) {
    EXPECT_EQ(tool->toolName(), "RawSettingsTool");
    EXPECT_EQ(tool->header()->titleLabel->text(), "Raw Settings [Lv]");
    EXPECT_FALSE(tool->header()->onOffSwitch->isVisible());
    EXPECT_TRUE(tool->body()->isEnabled());
    // This platform has no system raw decoder: its panel never shows, for a raw file neither.
    openRaw();
    QApplication::processEvents();
    EXPECT_FALSE(session().isAppleRawDocument());
    EXPECT_EQ(tool->header()->titleLabel->text(), "Raw Settings [Lv]");
    EXPECT_TRUE(tool->lumPanel()->isVisible());
    EXPECT_FALSE(tool->applePanel()->isVisible());

    // Walks the layout from top to bottom and collects the captions of sliders and named combo
    // boxes; other items are passed over. Each combo box met must offer exactly "Camera" at index
    // 0 and "Auto" at index 1, the indices the later tests rely on.
    const auto controlsOf = [](QWidget& panel) {
        QStringList captions;
        auto* layout = qobject_cast<QVBoxLayout*>(panel.layout());
        EXPECT_NE(layout, nullptr);
        EXPECT_EQ(layout->spacing(), 10);
        EXPECT_EQ(layout->contentsMargins(), QMargins());
        for (int i = 0; i < layout->count(); ++i) {
            QWidget* widget = layout->itemAt(i)->widget();
            if (auto* slider = qobject_cast<SliderTextInput*>(widget)) captions << slider->captionLabel()->text();
            if (auto* combo = qobject_cast<NamedComboBox*>(widget)) {
                captions << combo->captionLabel()->text();
                EXPECT_EQ(combo->comboBox()->count(), 2);
                EXPECT_EQ(combo->comboBox()->itemText(0), "Camera");
                EXPECT_EQ(combo->comboBox()->itemText(1), "Auto");
            }
        }
        return captions;
    };
    EXPECT_EQ(controlsOf(*tool->lumPanel()), QStringList({"Pre-Gain", "Preserve Highlights", "White Balance", "Exposure",
                                                          "Contrast", "Shadows", "Highlights"}));
    // The hidden panel can be checked the same way, since a layout keeps its items whether or not
    // their widgets are visible.
    EXPECT_EQ(controlsOf(*tool->applePanel()),
              QStringList({"White Balance", "Exposure", "Contrast", "Shadows", "Highlights"}));

    const LumRawPanel& lum = *tool->lumPanel();
    // A sample from both panels with one-sided and symmetric ranges. Pre-Gain ends at 3, whereas
    // the tone sliders run from -100 to 100.
    const std::vector<std::pair<SliderTextInput*, Expected>> ranges = {
        {lum.preGainSlider, {"Pre-Gain", 0, 3}},
        {lum.preserveHighlightsSlider, {"Preserve Highlights", 0, 100}},
        {lum.tone.exposureSlider, {"Exposure", -100, 100}},
        {lum.tone.highlightsSlider, {"Highlights", -100, 100}},
        {tool->applePanel()->tone.shadowsSlider, {"Shadows", -100, 100}},
    };
    for (const auto& [slider, expected] : ranges) {
        SCOPED_TRACE(expected.caption.toStdString());
        EXPECT_EQ(slider->captionLabel()->text(), expected.caption);
        EXPECT_FLOAT_EQ(slider->slider()->minimum(), expected.minimum);
        EXPECT_FLOAT_EQ(slider->slider()->maximum(), expected.maximum);
        EXPECT_FLOAT_EQ(slider->value(), 0);
    }
}

TEST_F(RawSettingsToolTest, ToneRendersAgainWithoutADecodeWhiteBalanceAndGainDecode) {
    openRaw();
    LumRawPanel& lum = *tool->lumPanel();

    typeValue(*lum.tone.exposureSlider, 37.25f);
    // A typed value must make exactly one publication. The list is not cleared again in this test,
    // so the white balance change brings it to 2.
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published.back().change_kind, change_kind::raw_tone);
    // The flag marks the commit as one the controls need not be refreshed from, which the end of
    // this test relies on.
    EXPECT_TRUE(published.back().suppress_refresh);
    EXPECT_FLOAT_EQ(edit().lum_raw.tone.exposure.value, 37.25f);
    EXPECT_EQ(edit().apple_raw, AppleRawSettings{});
    settle();
    // Without this check a pipeline that had not run at all would also pass as "no decode".
    EXPECT_FALSE(probe->steps().empty());
    EXPECT_FALSE(decodedAgain());

    probe->clear();
    // Index 1 is "Auto", which is stored as the lower-case text "auto" rather than as the caption.
    activate(*lum.whiteBalanceCombo->comboBox(), 1);
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published.back().change_kind, change_kind::raw_settings);
    EXPECT_EQ(edit().lum_raw.white_balance, "auto");
    // The section is replaced whole: the tone set before stays.
    EXPECT_FLOAT_EQ(edit().lum_raw.tone.exposure.value, 37.25f);
    settle();
    EXPECT_TRUE(decodedAgain());

    probe->clear();
    typeValue(*lum.preGainSlider, 1.5f);
    EXPECT_FLOAT_EQ(edit().lum_raw.gain.value, 1.5f);
    EXPECT_EQ(edit().lum_raw.white_balance, "auto");
    settle();
    EXPECT_TRUE(decodedAgain());
    // The tool's own commits never came back into its controls.
    EXPECT_FLOAT_EQ(lum.tone.exposureSlider->value(), 37.25f);
    EXPECT_EQ(lum.whiteBalanceCombo->comboBox()->currentIndex(), 1);
}

// Both sections are given values that differ from their defaults, so a refresh that skipped a
// panel or a reset that reached too far would show.
TEST_F(RawSettingsToolTest, PublishedEditRefreshesBothPanelsAndResetLeavesTheOtherSection) {
    EditSettings stored;
    stored.apple_raw.white_balance = "auto";
    stored.apple_raw.tone.contrast.value = -40;
    stored.lum_raw.white_balance = "daylight"; // neither request: shown as "Auto"
    stored.lum_raw.gain.value = 2;
    stored.lum_raw.gain_preserve_hl.value = 60;
    stored.lum_raw.tone.shadows.value = 25;
    // The edit arrives by way of the catalogue, so the controls are filled by opening the image
    // and not by the test.
    openRaw(&stored);

    const AppleRawPanel& apple = *tool->applePanel();
    LumRawPanel& lum = *tool->lumPanel();
    EXPECT_EQ(apple.whiteBalanceCombo->comboBox()->currentIndex(), 1);
    EXPECT_FLOAT_EQ(apple.tone.contrastSlider->value(), -40);
    EXPECT_EQ(lum.whiteBalanceCombo->comboBox()->currentIndex(), 1);
    EXPECT_FLOAT_EQ(lum.preGainSlider->value(), 2);
    EXPECT_FLOAT_EQ(lum.preserveHighlightsSlider->value(), 60);
    EXPECT_FLOAT_EQ(lum.tone.shadowsSlider->value(), 25);
    // A tone change leaves an unknown white balance as stored.
    typeValue(*lum.tone.highlightsSlider, -10);
    EXPECT_EQ(edit().lum_raw.white_balance, "daylight");

    tool->header()->resetButton->click();
    EXPECT_EQ(edit().lum_raw, LumRawSettings{});
    // The Apple section held "auto" and a contrast of -40, neither a default; equality therefore
    // proves that the reset did not touch it.
    EXPECT_EQ(edit().apple_raw, stored.apple_raw);
    EXPECT_EQ(published.back().change_kind, change_kind::raw_settings);
    // The default white balance is shown as "Camera", so the combo box goes from index 1 back to
    // 0.
    EXPECT_EQ(lum.whiteBalanceCombo->comboBox()->currentIndex(), 0);
    EXPECT_FLOAT_EQ(lum.preGainSlider->value(), 0);
    EXPECT_FLOAT_EQ(lum.tone.shadowsSlider->value(), 0);
    EXPECT_FLOAT_EQ(lum.tone.highlightsSlider->value(), 0);
    EXPECT_FLOAT_EQ(apple.tone.contrastSlider->value(), -40);

    // A refresh-suppressed publication is ignored, an unsuppressed one shown.
    LumRawSettings raw;
    raw.tone.exposure.value = 55;
    // The same settings are sent twice and only the last argument differs: with true the slider
    // stays at 0, with false it moves to 55.
    session().setLumRawSettings(raw, true, true);
    EXPECT_FLOAT_EQ(lum.tone.exposureSlider->value(), 0);
    session().setLumRawSettings(raw, true, false);
    EXPECT_FLOAT_EQ(lum.tone.exposureSlider->value(), 55);
    settle();
}

} // namespace
